/*
 * Rethrows the exception being handled to read its text, then logs it; outside a catch block the
 * bare throw would call std::terminate.
 */
#include "window/window_errors.h"

#include "core/contracts/logger.h"

#include <exception>
#include <string>

namespace kestrova {

void LogWindowHandlerError(const TInstanceRef& instance, const char* window, const char* where) {
    std::string text = std::string(window) + " (" + where + "): ";
    try {
        throw;
    } catch (const std::exception& e) {
        text += e.what();
    } catch (...) {
        text += "unknown error";
    }
    // Without an instance or a logger the text is dropped.
    if (!instance)
        return;
    if (TRef<ILogger> logger = instance->GetLogger())
        logger->SystemLog(lcError, text);
}

} // namespace kestrova
