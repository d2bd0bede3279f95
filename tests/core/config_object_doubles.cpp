/*
 * Loads and saves the test object's name and port next to the base class's settings, and notes
 * each start and stop in the journal.
 */
#include "config_object_doubles.h"

#include "core/exceptions.h"

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TTestRemote)
KESTROVA_CLASS_IMPL(TOtherTestRemote)

void TTestRemote::DoLoadConfig(S iCategory, S iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    m_name = Config()->ReadString(iCategory, iSection, "Name", "");
    m_port = Config()->ReadInteger(iCategory, iSection, "Port", 0);
}

void TTestRemote::DoSaveConfig(S iCategory, S iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Name", m_name);
    Config()->WriteInteger(iCategory, iSection, "Port", m_port);
}

void TTestRemote::Activate() {
    // Noted before the throw, so the journal also shows a start that failed.
    Note("activate");
    if (m_failActivate)
        throw Exception("boom");
}

void TTestRemote::Deactivate() {
    Note("deactivate");
}

} // namespace kestrova::test
