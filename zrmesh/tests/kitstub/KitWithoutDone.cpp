// A library with the kit's name for its processor factory but without its
// shutdown function: the binding must refuse it.
#include "zrmesh/ivbool3d.h"

extern "C" __attribute__((visibility("default"))) ivbool3d::Processor* ivCreateBoolean()
{
    return nullptr;
}
