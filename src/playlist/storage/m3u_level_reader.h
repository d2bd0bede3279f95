#pragma once
// Reads the lines of an M3U list into a playlist: file names, and the program's "#Kestrova"
// directives that describe the other item kinds, containers and region containers (one level
// each), database items, included lists and properties of the next item.

#include "core/contracts/database.h"
#include "core/contracts/playlist.h"
#include "core/exceptions.h"
#include "core/kestrova_reg_expr.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

// Containers nested deeper than the reader follows; the import fails instead of the stack.
KESTROVA_EXCEPTION(EM3UNestingTooDeep, Exception);

class TM3ULevelReader {
public:
    static constexpr int kMaxNesting = 64;

    // Relative file names and INCLUDE names are taken from iListFolder (absolute, no trailing
    // "/"); iReferenceDatabase may be none.
    TM3ULevelReader(const TInstanceRef& iInstance, std::string iListFolder,
                    TRef<IDatabase> iReferenceDatabase);
    ~TM3ULevelReader();

    // A failing line becomes an error item and reading goes on; only too deep nesting raises.
    void Read(std::vector<std::string> iLines, const TRef<IPlaylist>& iTarget);

    // "\" and "/" both separate folders; a relative name is resolved against iFolder.
    static std::string ResolveName(const std::string& iFolder, const std::string& iName);

private:
    enum TDirective {
        mdEndContainer,
        mdBeginContainer,
        mdEndRegionContainer,
        mdEndRegion,
        mdBeginRegionContainer,
        mdDummy,
        mdSilence,
        mdBreak,
        mdCommand,
        mdStream,
        mdID,
        mdInclude,
        mdFixTime,
        mdColor,
        mdType,
        mdCount
    };
    // What COLOR, TYPE and FIXTIME leave for the next item added on the same level.
    struct TPending {
        bool ColorSet = false;
        TColor Color = 0;
        TPlaylistItemType Type = pitUnknown;
        TDateTime FixTime = TDateTime(-1);
    };
    enum class TLineResult { Continue, EndLevel };

    void ReadLevel(const TRef<IPlaylist>& target, int depth);
    TLineResult ReadLine(const std::string& line, const TRef<IPlaylist>& target,
                         TPending& pending, int depth);
    // The directive the trimmed line matches first, mdCount for none; its groups stay in
    // the directive's expression.
    TDirective Match(const std::string& trimmed);
    std::string Group(TDirective directive, int index) const;

    void ReadContainer(const TRef<IPlaylist>& target, TPending& pending, int depth);
    void ReadRegionContainer(const TRef<IPlaylist>& target, int depth);
    TRef<IPlaylistItem> MakeSimpleItem(TDirective directive);
    TRef<IPlaylistItem> MakeStreamItem();
    void ReadDatabaseItem(const TRef<IPlaylist>& target, TPending& pending);
    TRef<IDatabase> ChooseDatabase(const std::string& uniqueID);
    void Include(const TRef<IPlaylist>& target);
    void SetFixTime(TPending& pending);
    void ReadFile(const std::string& line, const TRef<IPlaylist>& target, TPending& pending);

    // The add step: pending properties applied to the item, then reset.
    static void Add(const TRef<IPlaylist>& target, const TRef<IPlaylistItem>& item,
                    TPending& pending);
    // A dummy with the message as title and "Error" as artist; pending properties untouched.
    void AddErrorItem(const TRef<IPlaylist>& target, const std::string& message);
    // "M3U IMPORT ERROR: <line>" through the add step; logged instead where the target refuses it.
    void AddLineErrorItem(const TRef<IPlaylist>& target, TPending& pending,
                          const std::string& line, const std::string& message);
    IFactory& Factory();

    TInstanceRef m_instance;
    std::string m_listFolder;
    TRef<IDatabase> m_referenceDatabase;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::array<std::unique_ptr<TKestrovaRegExpr>, mdCount> m_directives;
    TKestrovaRegExpr m_beginRegion;
};

} // namespace kestrova
