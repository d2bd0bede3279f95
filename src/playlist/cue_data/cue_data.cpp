/*
 * Fills an item's cue data list, either from stored elements through the class factory or from the
 * tracks of a CUE sheet, and hands the entries out as cue data items.
 */
#include "playlist/cue_data/cue_data.h"

#include "playlist/cue_data/cue_sheet_reader.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TCueData)

TRef<ICueDataItem> TCueData::GetItem(int32_t iIndex) {
    return Supports<ICueDataItem>(GetListItem(iIndex));
}

TRef<IPersistentListItem> TCueData::CreateItemOfClass(const TFactoryClassList& classes,
                                                      const std::string& classID) {
    if (classID == "Marker")
        return nullptr;
    return TPersistentList::CreateItemOfClass(classes, classID);
}

void TCueData::LoadFromCueSheet(const std::string& iFilename) {
    // Read first: a file that cannot be read leaves the list as it is.
    std::vector<TRef<ITrackCueDataItem>> tracks = ReadCueSheetTracks(Instance(), iFilename);
    // One bracket spans the clearing and the adding, so they form one update. A readable sheet
    // without tracks leaves the list empty.
    TUpdateBracket bracket(this);
    Clear();
    for (const auto& track : tracks)
        Add(TItem(track.get()));
}

} // namespace kestrova
