#include "runtime/failure.h"

#include "runtime/platform.h"

namespace {

// Asked once, at start: a debugger attached later is not looked for.
const bool debugger_attached = platform_debugger_present();

}  // namespace

void raise_internal_error(int number) {
    if (debugger_attached) platform_breakpoint();
    throw run_failure{"Oops! internal error " + std::to_string(number) + " occurred.", false, {}};
}
