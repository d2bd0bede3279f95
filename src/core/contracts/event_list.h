#pragma once
// Scheduled events and the event list of a playout playlist.

#include "core/persistent_list.h"

namespace kestrova {

class IEventListItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{5402B57F-BB8C-403E-8B7D-454C854A0E88}");
};

class IEventList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}");
};

} // namespace kestrova
