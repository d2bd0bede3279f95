/*
 * Gives host code its view of one call from a script. Arguments are read by index from the call's
 * own list, while memory charges, room checks and waits pass straight to the machine. Misuse is
 * reported by C++ exceptions: std::out_of_range for an index past the arguments,
 * std::invalid_argument for an argument of the wrong kind.
 */
#include "pascal/host_bridge.h"

#include "pascal/symbols.h"
#include "pascal/vm.h"

namespace kestrova::pascal {

const TConstValue& TCallContext::At(size_t i) const {
    if (i >= m_args.size())
        throw std::out_of_range("Argument " + std::to_string(i) + " of a call with " +
                                std::to_string(m_args.size()));
    return m_args[i];
}

void TCallContext::Mismatch(size_t i, const char* wanted) const {
    std::string name = i < m_signature.Params.size() ? m_signature.Params[i].Name : std::to_string(i);
    throw std::invalid_argument("Argument " + name + " is not " + wanted);
}

void TCallContext::Charge(uint64_t bytes) {
    m_vm.Charge(bytes);
}

void TCallContext::CheckRoom(uint64_t bytes) const {
    m_vm.CheckRoom(bytes);
}

std::shared_ptr<TMemoryAccount> TCallContext::Account() const {
    return m_vm.Account();
}

const std::vector<TConstValue>& TCallContext::ArgArray(size_t i) const {
    // Called for its bounds check alone, so that a bad index throws before Params[i] is read.
    At(i);
    const auto* arrays = m_vm.CallArrays();
    if (!arrays || i >= arrays->size() || !m_signature.Params[i].Type ||
        m_signature.Params[i].Type->Category != TTypeCategory::tcDynArray)
        Mismatch(i, "an array of const");
    return (*arrays)[i];
}

void TCallContext::Wait(std::chrono::milliseconds duration) {
    m_vm.Wait(duration);
}

} // namespace kestrova::pascal
