#pragma once
// The host unit the corpus scripts are checked against: the tests' Print routine (as the Free
// Pascal compat unit has it), SystemLog, and a few interfaces shaped like the bindings', among them
// one without a GUID and one with a method naming an unregistered type.

#include "pascal/binder.h"

#include <gtest/gtest.h>

namespace kestrova::pascal::test {

inline TUnitPtr PascalCorpusHostUnit() {
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("CorpusHost");
        const char* const routines[] = {
            "procedure Print(const s: string); overload;",
            "procedure Print(i: Int64); overload;",
            "procedure Print(d: Double); overload;",
            "procedure Print(b: Boolean); overload;",
            "procedure SystemLog(iMessage: string);",
        };
        for (const char* routine : routines) EXPECT_TRUE(builder.AddRoutine(routine)) << routine;
        EXPECT_TRUE(builder.AddInterface("IFoo", "IUNKNOWN", ""));
        EXPECT_TRUE(builder.AddInterfaceMethod("IFoo", "Function GetName : string") ==
                    TMethodRegistration::mrCallable);
        // IChild first forward (parent IUnknown), then in full under IParent, as the bindings do.
        EXPECT_TRUE(builder.AddInterface("IChild", "IUNKNOWN", "{8A1D2C55-1111-4C3B-9E0A-5B6D7E8F9A01}"));
        EXPECT_TRUE(builder.AddInterface("IParent", "IUNKNOWN", "{8A1D2C55-2222-4C3B-9E0A-5B6D7E8F9A02}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IParent", "Function GetParentName : string") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddInterface("IChild", "IParent", "{8A1D2C55-3333-4C3B-9E0A-5B6D7E8F9A03}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IChild", "Function GetChildName : string") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddRoutine("function CurrentChild: IChild;"));
        EXPECT_TRUE(builder.AddInterface("IPlaylistItem", "IUNKNOWN", "{5D7F6C49-3B0C-4E0B-9C71-2E0F3C6E8A11}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IPlaylistItem", "Function GetTitle : string") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddInterface("IPeakAnalyzer", "IUNKNOWN", "{0F4C0B0E-6A35-4C3B-8C4E-6E3C2B1A9D27}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IPeakAnalyzer", "Function GetPeakCount : integer") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddInterfaceMethod("IPeakAnalyzer", "Procedure SetCacheData( const iData : TPeakData)") ==
                    TMethodRegistration::mrUncallable);
        EXPECT_TRUE(builder.AddInterfaceMethod("IPeakAnalyzer", "Function GetLevel( iIndex : integer) : single") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddRoutine("function CurrentItem: IPlaylistItem;"));
        EXPECT_TRUE(builder.AddRoutine("function PeakAnalyzer: IPeakAnalyzer;"));
        EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
        return builder.Build();
    }();
    return unit;
}

inline TBindEnvironment PascalCorpusEnvironment() {
    TBindEnvironment environment;
    environment.Units.push_back(PascalCorpusHostUnit());
    return environment;
}

} // namespace kestrova::pascal::test
