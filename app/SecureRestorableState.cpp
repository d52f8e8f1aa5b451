#include "app/SecureRestorableState.h"

#include <mutex>

void installSecureRestorableState()
{
    static std::once_flag once;
    std::call_once (once, [] {
        // Linux windows have no application delegate whose state restoration could be asked for.
    });
}
