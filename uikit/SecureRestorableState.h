#pragma once

/** Teaches the application delegate to answer that it supports secure restorable state; runs its
    body at most once per process, however often it is called. The delegate is a macOS notion:
    on Linux there is nothing to teach and the body does nothing. Never fails.
*/
void installSecureRestorableState();
