// The PFL player window on the test device as "PFLScreenObject": drops from the program's views
// and from other programs, the buttons, the per-mille slider and the time text.

#include "tool_window_fixture.h"

#include "core/contracts/playlist_item_kinds.h"
#include "gui/views/drag_data_provider.h"
#include "playout/source_control.h"
#include "window/pfl_tool_window_form.h"

#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

namespace kestrova::test {
namespace {

class TPFLDragSource : public IDragDataProvider {
public:
    explicit TPFLDragSource(TRef<IPlaylist> playlist) : m_playlist(std::move(playlist)) {}
    bool SupportsDragData(const TGUID& iid) override { return iid == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override {
        return TRef<IInterface>(static_cast<IInterface*>(m_playlist.get()));
    }
    int32_t GetDragDataLevel(const TRef<IInterface>&) override { return -1; }
    std::unique_ptr<QMimeData> MimeData() const {
        auto data = std::make_unique<QMimeData>();
        MarkDragData(*data);
        return data;
    }

private:
    TRef<IPlaylist> m_playlist;
};

class PFLToolWindowTest : public ToolWindowFixture {
protected:
    void SetUp() override {
        ToolWindowFixture::SetUp();
        deviceConfig->SetSingleAssignment(adtPlayback, "PFLScreenObject", "TEST:2");
    }

    TPFLToolWindowForm& Window() {
        auto& window = WindowOf<TPFLToolWindowForm>("Type=PFLPlayer\n");
        window.timPFL->stop(); // the tests tick on the manual clock
        window.resize(300, 60);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
    TRef<IPlaylist> Rows(int count) {
        TRef<IPlaylist> rows = factory->CreatePlaylist();
        for (int i = 0; i < count; ++i)
            rows->Add(IBaseList::TItem(Titled("row " + std::to_string(i + 1)).get()));
        return rows;
    }
    static bool Drop(QWidget& target, const QMimeData& data,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, QObject* source = nullptr) {
        (void)source;
        const QPoint pos = target.rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }
};

TEST_F(PFLToolWindowTest, DropsFromTheProgramsViews) {
    TPFLToolWindowForm& window = Window();
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "Drag item here");
    EXPECT_FALSE(window.btnPFLStart->isEnabled());

    struct TPFLDropCase {
        int rows;
        Qt::KeyboardModifiers modifiers;
        std::string kind; // what was loaded
    };
    const std::vector<TPFLDropCase> cases = {
        {1, Qt::NoModifier, "clone"},
        {3, Qt::NoModifier, "container"},
        {3, Qt::ShiftModifier, "hook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TRef<IPlaylist> rows = Rows(c.rows);
        TPFLDragSource view(rows);
        ASSERT_TRUE(Drop(window, *view.MimeData(), c.modifiers));
        clock.WaitUntilSettled();
        ASSERT_TRUE(window.SourceControl());
        TRef<IPlaylistItem> loaded = window.SourceControl()->GetItem();
        EXPECT_TRUE(window.SourceControl()->IsPlaying());
        if (c.kind == "clone") {
            EXPECT_NE(loaded.get(), rows->GetItem(0).get());
            EXPECT_EQ(loaded->GetTitle(), "row 1");
        } else {
            auto container = Supports<IContainerPlaylistItem>(loaded);
            ASSERT_TRUE(container);
            EXPECT_EQ(container->GetPlaylist()->GetCount(), 3);
            EXPECT_NE(container->GetPlaylist()->GetItem(0).get(), rows->GetItem(0).get());
            // The hook container is titled with the items' titles; a plain one "Container".
            EXPECT_EQ(loaded->GetTitle(),
                      c.kind == "hook" ? "row 1, row 2, row 3" : std::string("Container"));
        }
        EXPECT_TRUE(window.btnPFLStart->isChecked());
    }
}

TEST_F(PFLToolWindowTest, RefusedDrags) {
    TPFLToolWindowForm& window = Window();
    TRef<IPlaylist> breakFirst = factory->CreatePlaylist();
    breakFirst->Add(IBaseList::TItem(factory->CreateBreakPlaylistItem().get()));
    breakFirst->Add(IBaseList::TItem(Titled("after").get()));
    TPFLDragSource view(breakFirst);
    EXPECT_FALSE(Drop(window, *view.MimeData()));
    TPFLDragSource empty(factory->CreatePlaylist());
    EXPECT_FALSE(Drop(window, *empty.MimeData()));
    EXPECT_FALSE(window.SourceControl());
}

TEST_F(PFLToolWindowTest, ASecondDropEndsTheFirstAndEjectEmptiesTheWindow) {
    TPFLToolWindowForm& window = Window();
    window.Load(Titled("first"));
    TRef<ISourceControl> first = window.SourceControl();
    ASSERT_TRUE(first && first->IsPlaying());
    window.Load(Titled("second"));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_NE(window.SourceControl().get(), first.get());
    window.btnPFLClose->click();
    EXPECT_FALSE(window.SourceControl());
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "Drag item here");
    for (QWidget* control : std::initializer_list<QWidget*>{window.btnPFLStart, window.btnPFLPause,
                                                            window.btnPFLEndMon, window.btnPFLClose,
                                                            window.tbPFLPosition})
        EXPECT_FALSE(control->isEnabled());
}

TEST_F(PFLToolWindowTest, SliderAndTimeFollowThePosition) {
    TPFLToolWindowForm& window = Window();
    window.Load(Titled("long", 60.4));
    ASSERT_TRUE(window.SourceControl());
    Advance(15000, 500);
    window.timPFLTimer();
    const TTimeValue position = window.SourceControl()->GetPosition();
    ASSERT_NEAR(position, 15.0, 0.01);
    EXPECT_EQ(window.tbPFLPosition->value(), 249);
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "00:00:15 / 00:00:45");
    window.btnPFLPause->click();
    EXPECT_FALSE(window.SourceControl()->IsPlaying());
    window.tbPFLPosition->setValue(1000);
    EXPECT_NEAR(window.SourceControl()->GetPosition(), 60.0, 0.01);
    EXPECT_TRUE(window.SourceControl()->IsPlaying());
}

TEST_F(PFLToolWindowTest, AFileFromAnotherProgramPlays) {
    const std::string file = folder.Path() + "/outside.wav";
    auto made = RunTool("sox -n -r 44100 -c 2 " + ShellQuote(file) + " trim 0 2 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    TPFLToolWindowForm& window = Window();
    ASSERT_TRUE(window.DropTarget());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    ASSERT_TRUE(Drop(window, data));
    clock.WaitUntilSettled();
    ASSERT_TRUE(window.SourceControl());
    EXPECT_NE(window.SourceControl()->GetItem()->GetTitle().find("outside"), std::string::npos)
        << window.SourceControl()->GetItem()->GetTitle();
}

} // namespace
} // namespace kestrova::test
