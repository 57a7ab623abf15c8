/*
 * Releases the held lib3mf handle and nulls it, so a repeated reset does nothing.
 */
#include "NMRAutoPtr.h"

#include <Model/COM/NMR_DLLInterfaces.h>

namespace graph {

void NMRAutoPtr::reset()
{
    if (m_handle) {
        NMR::lib3mf_release(m_handle);
        m_handle = nullptr;
    }
}

} // namespace graph
