// The kit's only exports; everything else in the library is hidden.
#include <new>

#include "ProcessorImp.h"

extern "C" {

__attribute__((visibility("default"))) ivbool3d::Processor* ivCreateBoolean()
{
    return new (std::nothrow) ivkit::ProcessorImp();
}

// Processors hold no shared state, so there is nothing to shut down.
__attribute__((visibility("default"))) void iv3dDone() {}

}
