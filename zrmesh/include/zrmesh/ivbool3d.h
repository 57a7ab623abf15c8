#pragma once

// The binary interface between the boolean kit (rovivozoriv.so) and its
// binding. Both sides compile this one header; any change to it changes the
// kit's binary interface, so it stays as it is.
//
// The kit exports two C functions (ivCreateBoolean, iv3dDone). Everything
// else is reached through the virtual tables of Processor and Object, whose
// slot order is the declaration order below. Neither class has a virtual
// destructor: the kit owns every object and frees it itself.

#include <cstdint>

namespace ivbool3d {

// One point: three packed single-precision floats (12 bytes).
struct Point3f {
    float x;
    float y;
    float z;
};
static_assert(sizeof(Point3f) == 12, "points are packed float triples");

// One face of an object: its vertex indices (positions in the object's point
// array) and their number. The kit delivers triangles, so the count is 3.
struct Face {
    const uint32_t* indices;
    uint32_t count;
};

// Operations of Processor::Process.
enum boolean_mode : int {
    BOOLEAN_UNION = 1,        // channel 0 joined with channel 1
    BOOLEAN_INTERSECTION = 2, // the volume common to both channels
    BOOLEAN_DIFFERENCE = 3,   // channel 0 minus channel 1
    BOOLEAN_TRIM = 5,         // the surface of channel 0 outside channel 1, left open
};

// Flag word of Processor::Process. Bit 2 asks for the result as triangles;
// triangles are the only layout the kit produces, so the bit must be set.
// The other bits are reserved and must be clear.
enum : unsigned {
    PROCESS_TRIANGLES = 4u,
};

// Operand channels of Processor::AddSource.
enum : int {
    CHANNEL_MODEL = 0,
    CHANNEL_TOOL = 1,
};

// An operand or a result: a point array and a list of faces. The kit copies
// everything it is given.
class Object {
public:
    // Replaces the point array with a copy of count points.
    virtual void SetPoints(const Point3f* points, unsigned count) = 0;
    // Starts a new face list with room for count faces.
    virtual void SetNumFaces(unsigned count) = 0;
    // Appends one face; the kit takes triangles (count 3) only.
    virtual void NewFace(unsigned count, const uint32_t* indices) = 0;
    // The point array and its size; valid until the object changes.
    virtual void GetPoints(const Point3f** points, unsigned* count) = 0;
    // Face number index; a face past the end comes back empty (null, 0).
    virtual void GetFace(unsigned index, Face* face) = 0;
    virtual unsigned GetNumFaces() = 0;

protected:
    ~Object() = default;
};

// One boolean processor: operands on two channels, one operation at a time.
// Operands stay until Reset, so the same operands can be processed again in
// another mode. No call throws.
class Processor {
public:
    // A new, empty operand on channel 0 or 1 (null for any other channel),
    // filled with a copy of source when source is not null. Several operands
    // on one channel are taken together as one surface.
    virtual Object* AddSource(int channel, Object* source) = 0;
    // Runs one operation (flags: PROCESS_TRIANGLES). False, with no result,
    // when an operand is not a closed, outward-oriented surface that bounds
    // a volume, when an operand intersects itself where the operands meet,
    // when the result would be empty, or, for the intersection and the trim,
    // when the operands' volumes do not overlap.
    virtual bool Process(boolean_mode mode, unsigned flags) = 0;
    // The result of the last successful Process, valid until the next
    // Process, Reset or Destroy; null when there is none.
    virtual Object* GetResult() = 0;
    // Drops all operands and the result.
    virtual void Reset() = 0;
    // Frees the processor with its operands and result.
    virtual void Destroy() = 0;

protected:
    ~Processor() = default;
};

} // namespace ivbool3d

// The kit's two exports, looked up by these unmangled names.
extern "C" {
typedef ivbool3d::Processor* (*ivCreateBooleanFunc)();
typedef void (*iv3dDoneFunc)();
}
