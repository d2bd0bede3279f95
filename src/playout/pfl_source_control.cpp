/*
 * Turns the start and stop of a pre-listen into a change of the instance-wide count, then posts
 * the count that change returned.
 */
#include "playout/pfl_source_control.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPFLSourceControl)

void TPFLSourceControl::DoStarted() {
    int32_t count = Instance()->IncPFLCount();
    NotifyEx("PFLSOURCECONTROL_START", {TVariant(Item()), TVariant(count)});
}

void TPFLSourceControl::DoStopped() {
    int32_t count = Instance()->DecPFLCount();
    NotifyEx("PFLSOURCECONTROL_STOP", {TVariant(Item()), TVariant(count)});
}

} // namespace kestrova
