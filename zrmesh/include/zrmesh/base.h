#pragma once

// The maths types and the triangle mesh in one include.
#include "zrmesh/AABB.h"
#include "zrmesh/FaceBitFlag.h"
#include "zrmesh/FaceVertexAdj.h"
#include "zrmesh/Math.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Plane.h"
#include "zrmesh/Ray.h"
#include "zrmesh/Rect.h"
#include "zrmesh/Triangle.h"
#include "zrmesh/Vector2.h"
#include "zrmesh/Vector3.h"
