/*
 * Turns a stop signal into a flag for the running work to poll, then ends the process by that same
 * signal, with its default action restored first so that the handler does not catch it again.
 */
#include "stop_signals.h"

#include <signal.h>

#include <cstdlib>
#include <initializer_list>

volatile sig_atomic_t stop_signal;

namespace {

extern "C" void stop_signals_note(int number) { stop_signal = number; }

}  // namespace

void stop_signals_catch() {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = stop_signals_note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
}

void stop_signals_end() {
  const int number = stop_signal;
  std::signal(number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  // A blocked signal would only stay pending, and raise would return.
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  std::raise(number);
  std::_Exit(128 + number);  // not reached: the signal ends the process
}
