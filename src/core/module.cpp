/*
 * Derives a module's ID from its class name, supplies default answers that a concrete module may
 * override, and drops the link to the instance when the module is finalized.
 */
#include "core/module.h"

#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseModule)
KESTROVA_CLASS_IMPL(TBaseScriptPlugin)

std::string TBaseModule::GetID() {
    // The ID is the text between the leading T and "Module", taken from capture group 1:
    // "TDBLiteModule" gives "DBLite".
    std::string className = GetClass().ClassName();
    TKestrovaRegExpr expression;
    if (!expression.ExecPatternOn("^T(.*)Module", className))
        throw Exception(Format(_("Cannot determine module ID: %s"), className));
    return expression.Match(1);
}

std::string TBaseModule::GetAuthor() {
    return "The Kestrova developers";
}

std::string TBaseModule::GetVersion() {
    return _("built-in");
}

TRef<IStrings> TBaseModule::GetCommandList() {
    return TStringsAdapter::Create();
}

void TBaseModule::Finalize() {
    MarkClosed();
    ReleaseInstance();
}

std::string TBaseScriptPlugin::GetClassTypeDescription() {
    return _("KestrovaScript extension");
}

} // namespace kestrova
