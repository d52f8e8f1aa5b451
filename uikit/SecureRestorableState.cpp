#include "uikit/SecureRestorableState.h"

#include <mutex>

namespace
{
void teachDelegate()
{
    // Linux windows have no application delegate whose state restoration could be asked for.
}
}   // namespace

void installSecureRestorableState()
{
    static std::once_flag once;
    std::call_once (once, teachDelegate);
}
