// mornbrake: the demo. It takes no arguments and reads no files.
#include "shell/demo.h"

int main() { return demo_main(); }
