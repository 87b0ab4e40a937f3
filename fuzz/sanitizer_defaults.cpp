// Built into every fuzz target: undefined behaviour stops the run like a
// crash, with its stack, instead of being reported and run past, so the
// fuzzer keeps the input that caused it.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
