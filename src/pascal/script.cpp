// The script object: compile (front end, checker, byte code), then run and call.

#include "pascal/script.h"

#include <stdexcept>

namespace kestrova::pascal {

TPascalScript::TPascalScript(TBindEnvironment environment, THostDispatcher host)
    : m_environment(std::move(environment)), m_host(std::move(host)) {}

TPascalScript::~TPascalScript() {
    // The machine releases what the script holds before the tree its types live in goes away.
    m_vm.reset();
    m_code.reset();
    m_compiled.reset();
}

std::vector<TPascalMessage> TPascalScript::Compile(std::string_view text, TIncludeHook include,
                                                   std::string fileName) {
    m_vm.reset();
    m_code.reset();
    m_lastRoutine = nullptr;
    m_compiled = std::make_unique<TCompileResult>(CompileScript(
        text, TParseOptions{.FileName = std::move(fileName), .Include = std::move(include)},
        m_environment));
    std::vector<TPascalMessage> messages = m_compiled->Messages;
    if (m_compiled->HasErrors() || !m_compiled->Program)
        return messages;
    m_code = CompileToByteCode(*m_compiled->Program, messages);
    if (!m_code) {
        const TSourceFiles& files = m_compiled->Parsed.Files;
        for (auto& message : messages)
            if (message.FileName.empty() && message.Pos.File < files.Count())
                message.FileName = files.Name(message.Pos.File);
        return messages;
    }
    m_vm = std::make_unique<TVm>(*m_code, m_host);
    return messages;
}

TPascalLimits& TPascalScript::Limits() {
    return m_limits;
}

int TPascalScript::Run() {
    if (!m_vm)
        throw std::logic_error("script not compiled");
    m_vm->Limits() = m_limits;
    std::vector<TConstValue> none;
    TConstValue result;
    return m_vm->Run(0, none, result);
}

std::optional<const TRoutine*> TPascalScript::FindRoutine(std::string_view name) const {
    if (!m_compiled)
        return std::nullopt;
    const TRoutineTable::TEntry* entry = m_compiled->Routines.Find(name);
    if (!entry || !m_code || !m_code->ByRoutine.count(entry->Routine))
        return std::nullopt;
    return entry->Routine;
}

namespace {
bool ScriptArgumentFits(const TType* type, const TConstValue& value) {
    if (!type)
        return false;
    if (type->IsOrdinal()) {
        const auto* i = std::get_if<int64_t>(&value);
        return i && *i >= type->Low && *i <= type->High;
    }
    if (type->IsFloat())
        return std::holds_alternative<double>(value) || std::holds_alternative<int64_t>(value);
    if (type->IsString())
        return std::holds_alternative<std::string>(value);
    if (type->Category == TTypeCategory::tcSet)
        return std::holds_alternative<TSetBits>(value);
    return false;
}
} // namespace

TConstValue TPascalScript::Call(const TRoutine* routine, std::vector<TConstValue>& args) {
    if (!m_vm || !routine)
        throw std::invalid_argument("script not compiled");
    // Hosts call the same event routine over and over: the last one found is remembered.
    if (routine != m_lastRoutine) {
        auto it = m_code->ByRoutine.find(routine);
        if (it == m_code->ByRoutine.end())
            throw std::invalid_argument("not a routine of this script");
        m_lastRoutine = routine;
        m_lastIndex = it->second;
    }
    const auto& params = routine->Signature.Params;
    if (args.size() != params.size())
        throw std::invalid_argument(routine->Name + ": " + std::to_string(params.size()) +
                                    " arguments expected, " + std::to_string(args.size()) +
                                    " given");
    for (size_t i = 0; i < params.size(); ++i) {
        const bool out = params[i].Mode == TParamMode::pmOut;
        if (!(out && std::holds_alternative<std::monostate>(args[i])) &&
            !ScriptArgumentFits(params[i].Type, args[i]))
            throw std::invalid_argument(routine->Name + ": argument " + std::to_string(i + 1) +
                                        " does not fit " + TypeName(params[i].Type));
    }
    const TType* result = routine->Signature.Result;
    if (result && !result->IsOrdinal() && !result->IsFloat() && !result->IsString() &&
        result->Category != TTypeCategory::tcSet)
        throw std::invalid_argument(routine->Name + ": result of type " + TypeName(result) +
                                    " cannot be returned");
    m_vm->Limits() = m_limits;
    TConstValue value;
    m_vm->Run(m_lastIndex, args, value);
    return value;
}

void TPascalScript::RequestStop() {
    if (m_vm)
        m_vm->RequestStop();
}

} // namespace kestrova::pascal
