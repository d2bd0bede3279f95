/*
 * Checks the clipboard functions against a real X11 clipboard, with xclip as the other program
 * that reads it. A test fills the clipboard between an open and a close, then reads it from
 * outside, through the program's own getters, or both ways. It covers named formats, file lists,
 * the error for an absent format and the text that a message dialog copies.
 */
#include "core/exceptions.h"
#include "core/strings_adapter.h"
#include "gui/clipboard.h"
#include "gui/message_dialog.h"
#include "gui_test_support.h"
#include "support/test_files.h"
#include "x11_clipboard.h"

#include <QClipboard>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {


class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_X11_CLIPBOARD();
    }
    // Opens, clears, fills and closes, in that order. If the clipboard can't be opened, the ASSERT
    // returns from this helper only: the fill is skipped but the calling test goes on.
    void Put(const std::function<void()>& fill) {
        ASSERT_TRUE(OpenAppClipboard());
        ClearClipboard();
        fill();
        CloseAppClipboard();
    }
};

TEST_F(ClipboardTest, ARegisteredFormatIsOfferedUnderItsName) {
    TClipboardFormat format = RegisterClipboardFormatName("Kestrova Test");
    // As on Windows, where registered formats start at 0xC000. Registering the same name again
    // must give the same number.
    EXPECT_GE(format, 0xC000);
    EXPECT_EQ(RegisterClipboardFormatName("Kestrova Test"), format);
    Put([&] { SetClipboardText(format, "<Playlist/>"); });
    EXPECT_NE(ReadWithXclip("TARGETS").find("Kestrova Test"), std::string::npos);
    EXPECT_EQ(ReadWithXclip("Kestrova Test"), "<Playlist/>");
    EXPECT_TRUE(ClipboardHasFormat(format));
    TRef<XmlDocument> document = GetClipboardXML(format);
    EXPECT_TRUE(document);
}

TEST_F(ClipboardTest, ReadingAnAbsentFormatRaises) {
    Put([] { SetClipboardText(cfText, "plain"); });
    TClipboardFormat absent = RegisterClipboardFormatName("Kestrova Absent");
    EXPECT_FALSE(ClipboardHasFormat(absent));
    try {
        GetClipboardXML(absent);
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        // A search that may only match at position 0, so this tests how the message begins; the
        // rest of it is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read clipboard data: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(GetClipboardFiles(), Exception);
}

TEST_F(ClipboardTest, FileListsComeBackWholeAndAnEmptyListChangesNothing) {
    Put([] { SetClipboardText(cfText, "unchanged"); });
    // Put would clear the clipboard itself, so it is opened by hand to show that the empty list
    // leaves the text alone.
    ASSERT_TRUE(OpenAppClipboard());
    SetClipboardFiles(TStringsAdapter::Create());
    CloseAppClipboard();
    EXPECT_EQ(ReadWithXclip(""), "unchanged");

    // 5 + 246 + 1 + 44 + 4 = 300 characters, beyond the 260 of the classic Windows path limit,
    // while each part stays under the usual 255.
    const std::string longName = "/tmp/" + std::string(246, 'a') + "/" + std::string(44, 'b') + ".mp3";
    ASSERT_EQ(longName.size(), 300u);
    TRef<IStrings> files = TStringsAdapter::Create();
    files->Add("/music/one track.mp3");
    files->Add(longName);
    Put([&] { SetClipboardFiles(files); });
    EXPECT_TRUE(ClipboardHasFiles());
    TRef<IStrings> back = GetClipboardFiles();
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetItem(0), "/music/one track.mp3");
    EXPECT_EQ(back->GetItem(1), longName);
}

TEST_F(ClipboardTest, CtrlCInAMessageDialogIsReadByOtherPrograms) {
    std::unique_ptr<QDialog> dialog(CreateMessageDialogEx(
        "Remove selected items?", mtConfirmation, "Confirmation", {"&Yes", "No"}, 0, 1));
    dialog->show();
    QTest::keyClick(dialog.get(), Qt::Key_C, Qt::ControlModifier);
    // The rule drawn around each part. In the button line the "&" of "&Yes" is gone, and three
    // spaces follow each caption.
    const std::string d = std::string(27, '-') + "\r\n";
    EXPECT_EQ(ReadWithXclip(""),
              d + "Confirmation\r\n" + d + "Remove selected items?\r\n" + d + "Yes   No   \r\n" + d);
}

} // namespace
} // namespace kestrova::test
