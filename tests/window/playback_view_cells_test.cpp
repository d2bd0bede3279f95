#include "playback_view_fixture.h"
