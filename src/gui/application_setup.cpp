/*
 * Puts C number formatting back to the "C" locale and keeps the application title in one string
 * that a mutex guards for readers and writers.
 */
#include "gui/application_setup.h"

#include <clocale>
#include <mutex>

namespace kestrova {

namespace {
std::mutex g_applicationTitleLock;
std::string g_applicationTitle = "Kestrova";
} // namespace

void AfterApplicationCreated() { std::setlocale(LC_NUMERIC, "C"); }

void SetApplicationTitle(const std::string& title) {
    std::lock_guard guard(g_applicationTitleLock);
    g_applicationTitle = title;
}

std::string ApplicationTitle() {
    std::lock_guard guard(g_applicationTitleLock);
    // The returned copy is made while the lock is still held.
    return g_applicationTitle;
}

} // namespace kestrova
