#pragma once
// The rules every action list follows, whichever class holds the actions: how one run treats
// failures (the emergency rule), how deep lists may run one another, and which class an element
// of an action list file names.

#include "core/contracts/action.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/xml.h"

#include <string>

namespace kestrova {

// A list that runs a list that runs a list ... stops here instead of exhausting the stack.
inline constexpr int kMaxActionListNesting = 32;

// Runs the actions of iList in order, holding the list's lock for the whole run. Ordinary
// actions run until one raises; from then on only the emergency actions run. A failure of the
// exception family (anything derived from std::exception) is logged as lcError, a debug bug
// report is asked for, and the run goes on; nothing else is caught. Raises "Action lists are
// nested too deeply." when this thread already runs kMaxActionListNesting lists.
void ExecuteActionList(IActionList& iList, const TInstanceRef& iInstance, int32_t iPlaylist,
                       int32_t iTimeOffset);

// The class ID an element of an action list names: its "Class" when it is an "Action" element,
// else its own name (older files). Encoder IDs renamed since are mapped to their new names.
std::string ActionClassFromXML(const XmlElement& iXML);

// Whether one of the kinds has exactly that class ID. Action lists drop an entry of a kind no
// module registered (a file written where more modules were loaded) without a message.
bool IsKnownActionClass(const TFactoryClassList& iKinds, const std::string& iClassID);

} // namespace kestrova
