#pragma once
// TEditEventListForm: the event scheduler window ("Event Scheduler") of one playlist's event
// list: events are added, edited, deleted and run by hand there, and the list is loaded from and
// saved to event list files. Edits apply to the caller's list at once. A file is read into a
// list of its own first, so one that does not load leaves the station's events as they were.

#include "core/contracts/event_list.h"
#include "gui/base_instance_form.h"

class QAction;
class QToolBar;

namespace kestrova {

class TEventListView;

class TEditEventListForm : public TBaseInstanceForm {
    KESTROVA_FORM(TEditEventListForm)
public:
    // A new window, its create handler run.
    static TEditEventListForm* Create(QWidget* owner, const TInstanceRef& instance,
                                      const TRef<IEventList>& eventList, int32_t playlistIndex);
    TEditEventListForm(QWidget* owner, const TInstanceRef& instance,
                       const TRef<IEventList>& eventList, int32_t playlistIndex);

    void FormCreate() override;

    // Shows the scheduler of the list modally.
    static void Execute(QWidget* owner, const TInstanceRef& instance,
                        const TRef<IEventList>& eventList, int32_t playlistIndex);

    TEventListView& View() { return *m_view; }
    const TRef<IEventList>& EventList() const { return m_eventList; }
    int32_t PlaylistIndex() const { return m_playlistIndex; }

    // The file's events replace the list's; an error is shown and the list kept.
    bool LoadEventListFile(const std::string& fileName);
    // An error is shown and false answered.
    bool SaveEventListFile(const std::string& fileName);
    // Enables Edit, Delete and Run exactly while an event is selected.
    void UpdateActions();

    QToolBar* tbToolbar = nullptr;
    QWidget* pnlList = nullptr;
    QAction* acNew = nullptr;
    QAction* acOpen = nullptr;
    QAction* acSave = nullptr;
    QAction* acAdd = nullptr;
    QAction* acEdit = nullptr;
    QAction* acDelete = nullptr;
    QAction* acRun = nullptr;

private:
    void acNewExecute();
    void acOpenExecute();
    void acSaveExecute();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acRunExecute();
    TRef<IEventListItem> FocusedEvent();
    // The file dialog in the folder remembered for its kind, which then remembers the file's.
    bool ChooseEventListFile(bool save, std::string& fileName);

    TRef<IEventList> m_eventList;
    int32_t m_playlistIndex;
    TEventListView* m_view = nullptr;
};

} // namespace kestrova
