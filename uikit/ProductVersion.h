#pragma once
// The product version, written once: the build passes the project's version in.

namespace Tamvox::ui
{
/** The version shown to the user and answered by the application object, e.g. "1.5.2". */
inline constexpr const char* productVersion = TRIMWELL_VERSION;
}   // namespace Tamvox::ui
