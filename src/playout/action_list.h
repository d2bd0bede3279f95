#pragma once
// TActionList: the action list of items, events, buttons and the standard lists. It runs its
// actions now (Execute, the emergency rule of every action list) or hands a copy to the
// instance's message thread, which runs the lists handed over one after another.
// Stored as "ActionList" with one "Action" element per action (".kva" files).

#include "core/base_action_list.h"

namespace kestrova {

class TActionList : public TBaseActionList {
    KESTROVA_CLASS(TActionList)
public:
    using TBaseActionList::TBaseActionList;

    // Nothing for an empty list. Otherwise a copy with its metadata goes to the instance's
    // message thread, so changes made to this list afterwards do not reach that run.
    void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) override;
};

} // namespace kestrova
