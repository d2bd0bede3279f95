#pragma once
// TConfigObjectListConfigPageForm: a configuration page over a list of configured objects: the
// objects of the list with Add (the factory's classes of the list's item category), Configure
// and Remove. The four pages over the instance's lists: databases (with a connection test),
// remote controls, log interfaces, and the custom screen objects of the main window.

#include "core/contracts/config_object_list.h"
#include "gui/config/base_list_config_page_form.h"

#include <string>

class QAction;

namespace kestrova {

class TToolWindowList;

class TConfigObjectListConfigPageForm : public TBaseListConfigPageForm {
    KESTROVA_FORM(TConfigObjectListConfigPageForm)
public:
    TConfigObjectListConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live,
                                    const TRef<IConfigObjectList>& list);

    void FormCreate() override;

    const TRef<IConfigObjectList>& ObjectList() const { return m_list; }
    TBaseListTreeView* ListView() const { return TreeView; }

protected:
    // The view over the list; a subclass may show its objects otherwise.
    virtual TBaseListTreeView* CreateTreeView();
    // Writes the list as category / section pattern.
    void SaveList(const std::string& category, const std::string& sectionPattern);

private:
    TRef<IConfigObjectList> m_list;
};

class TDatabasesConfigPageForm : public TConfigObjectListConfigPageForm {
    KESTROVA_FORM(TDatabasesConfigPageForm)
public:
    TDatabasesConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);
    static std::string GetPagePath();
    void FormCreate() override;
    void SaveConfig() override;
    // Connects the selected database once, tells how it went, and closes it again.
    void acTestExecute();

    QAction* acTest = nullptr;
};

class TRemotesConfigPageForm : public TConfigObjectListConfigPageForm {
    KESTROVA_FORM(TRemotesConfigPageForm)
public:
    TRemotesConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);
    static std::string GetPagePath();
    void SaveConfig() override;
};

class TLogInterfacesConfigPageForm : public TConfigObjectListConfigPageForm {
    KESTROVA_FORM(TLogInterfacesConfigPageForm)
public:
    TLogInterfacesConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);
    static std::string GetPagePath();
    void SaveConfig() override;
};

class TScreenObjectsConfigPageForm : public TConfigObjectListConfigPageForm {
    KESTROVA_FORM(TScreenObjectsConfigPageForm)
public:
    TScreenObjectsConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);
    static std::string GetPagePath();
    void SaveConfig() override;
};

} // namespace kestrova
