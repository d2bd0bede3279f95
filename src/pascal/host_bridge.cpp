#include "pascal/host_bridge.h"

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

void TCallContext::Wait(std::chrono::milliseconds duration) {
    m_vm.Wait(duration);
}

} // namespace kestrova::pascal
