// The one place where the kit uses CGAL's corefinement: it is the slowest
// file of the build to compile.

// CGAL's inner self-checks cost the corefinement several times its own time
// and guard nothing our inputs can break; its preconditions stay on and
// throw, which the kit turns into a refusal.
#define CGAL_NO_ASSERTIONS 1
#define CGAL_NO_POSTCONDITIONS 1

#include "Corefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <vector>

namespace ivkit {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using EdgeIndex = SurfaceMesh::Edge_index;
namespace PMP = CGAL::Polygon_mesh_processing;

bool toSurfaceMesh(const Patch& patch, SurfaceMesh& mesh)
{
    mesh.reserve(static_cast<SurfaceMesh::size_type>(patch.points.size()),
                 static_cast<SurfaceMesh::size_type>(patch.tris.size()),
                 static_cast<SurfaceMesh::size_type>(patch.tris.size() / 3));
    for (const Vec3& p : patch.points) {
        mesh.add_vertex(K::Point_3(p[0], p[1], p[2]));
    }
    for (size_t i = 0; i < patch.tris.size(); i += 3) {
        FaceIndex f = mesh.add_face(VertexIndex(patch.tris[i]), VertexIndex(patch.tris[i + 1]),
                                    VertexIndex(patch.tris[i + 2]));
        if (f == SurfaceMesh::null_face()) {
            return false;
        }
    }
    return true;
}

// Which vertex of each mesh stands at each point where the surfaces meet:
// the corefinement's own numbering of those points ties the two meshes
// together where rounding puts two of them at one place. Copies of the
// visitor share the tables.
struct MeetingPoints : PMP::Corefinement::Default_visitor<SurfaceMesh> {
    const SurfaceMesh* a = nullptr;
    std::vector<uint32_t>* inA = nullptr;
    std::vector<uint32_t>* inB = nullptr;

    void note(const SurfaceMesh& tm, std::size_t node, VertexIndex v) const
    {
        std::vector<uint32_t>& table = &tm == a ? *inA : *inB;
        if (table.size() <= node) {
            table.resize(node + 1, kNone);
        }
        table[node] = static_cast<uint32_t>(v.idx());
    }
    void new_vertex_added(std::size_t node, VertexIndex v, const SurfaceMesh& tm) { note(tm, node, v); }
    void intersection_point_detected(std::size_t node, int type, SurfaceMesh::Halfedge_index h1,
                                     SurfaceMesh::Halfedge_index h2, const SurfaceMesh& tm1, const SurfaceMesh& tm2,
                                     bool targetOnOther, bool sourceOnOther)
    {
        // The point is a vertex of the edge's mesh when an end lies on the
        // other surface, and a vertex of the other mesh when it lies there.
        if (targetOnOther) {
            note(tm1, node, tm1.target(h1));
        } else if (sourceOnOther) {
            note(tm1, node, tm1.source(h1));
        }
        if (type == PMP::Corefinement::ON_VERTEX) {
            note(tm2, node, tm2.target(h2));
        }
    }
};

// Copies the corefined mesh back. Corefinement only adds vertices, so the
// patch's own vertices keep their numbers.
bool fromSurfaceMesh(const SurfaceMesh& mesh, const SurfaceMesh::Property_map<EdgeIndex, bool>& constrained,
                     Patch& patch)
{
    const size_t original = patch.points.size();
    std::vector<uint32_t> number(mesh.number_of_vertices() + mesh.number_of_removed_vertices(), kNone);
    std::vector<Vec3> points;
    points.reserve(mesh.number_of_vertices());
    for (VertexIndex v : mesh.vertices()) {
        if (static_cast<size_t>(v.idx()) < original && v.idx() != points.size()) {
            return false;
        }
        number[v.idx()] = static_cast<uint32_t>(points.size());
        const K::Point_3& p = mesh.point(v);
        points.push_back(Vec3{p.x(), p.y(), p.z()});
    }
    if (points.size() < original) {
        return false;
    }
    auto component = mesh.property_map<FaceIndex, std::size_t>("f:component").first;
    std::vector<uint32_t> tris;
    std::vector<uint32_t> faceComponent;
    tris.reserve(3 * mesh.number_of_faces());
    faceComponent.reserve(mesh.number_of_faces());
    for (FaceIndex f : mesh.faces()) {
        int corners = 0;
        for (VertexIndex v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
            tris.push_back(number[v.idx()]);
            ++corners;
        }
        if (corners != 3) {
            return false;
        }
        faceComponent.push_back(static_cast<uint32_t>(component[f]));
    }
    std::vector<uint8_t> onCurve(points.size(), 0);
    for (EdgeIndex e : mesh.edges()) {
        if (constrained[e]) {
            onCurve[number[mesh.vertex(e, 0).idx()]] = 1;
            onCurve[number[mesh.vertex(e, 1).idx()]] = 1;
        }
    }
    for (uint32_t& v : patch.meetPoint) {
        if (v != kNone) {
            v = v < number.size() ? number[v] : kNone;
        }
    }
    patch.points = std::move(points);
    patch.tris = std::move(tris);
    patch.faceComponent = std::move(faceComponent);
    patch.onCurve = std::move(onCurve);
    return true;
}

} // namespace

CorefineStatus corefine(Patch& a, Patch& b, bool& touching)
{
    touching = false;
    try {
        SurfaceMesh ma, mb;
        if (!toSurfaceMesh(a, ma) || !toSurfaceMesh(b, mb)) {
            return CorefineStatus::Failed;
        }
        if (PMP::does_self_intersect(ma) || PMP::does_self_intersect(mb)) {
            return CorefineStatus::SelfIntersecting;
        }
        auto ca = ma.add_property_map<EdgeIndex, bool>("e:constrained", false).first;
        auto cb = mb.add_property_map<EdgeIndex, bool>("e:constrained", false).first;
        // The cheap test first: most calls where the boxes meet have
        // surfaces that do not.
        touching = !a.tris.empty() && !b.tris.empty() && PMP::do_intersect(ma, mb);
        a.meetPoint.clear();
        b.meetPoint.clear();
        if (touching) {
            MeetingPoints meeting;
            meeting.a = &ma;
            meeting.inA = &a.meetPoint;
            meeting.inB = &b.meetPoint;
            PMP::corefine(ma, mb, CGAL::parameters::edge_is_constrained_map(ca).visitor(meeting),
                          CGAL::parameters::edge_is_constrained_map(cb));
            const size_t nodes = std::max(a.meetPoint.size(), b.meetPoint.size());
            a.meetPoint.resize(nodes, kNone);
            b.meetPoint.resize(nodes, kNone);
        }
        auto fa = ma.add_property_map<FaceIndex, std::size_t>("f:component", 0).first;
        auto fb = mb.add_property_map<FaceIndex, std::size_t>("f:component", 0).first;
        a.componentCount = static_cast<uint32_t>(
            PMP::connected_components(ma, fa, CGAL::parameters::edge_is_constrained_map(ca)));
        b.componentCount = static_cast<uint32_t>(
            PMP::connected_components(mb, fb, CGAL::parameters::edge_is_constrained_map(cb)));
        if (!fromSurfaceMesh(ma, ca, a) || !fromSurfaceMesh(mb, cb, b)) {
            return CorefineStatus::Failed;
        }
        return CorefineStatus::Ok;
    } catch (...) {
        return CorefineStatus::Failed;
    }
}

} // namespace ivkit
