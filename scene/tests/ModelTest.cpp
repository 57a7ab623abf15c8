/*
 * Checks how a model's placement behaves under relative moves and absolute setters. The first test
 * drives a BoxModel and a double-precision Reference through the same random steps, and after each
 * step compares the full matrix, the stored fields and the box. Each new step multiplies the
 * reference matrix from the left, while the initial matrix stays on the right and so acts on body
 * points first. The later tests start from the settled model of makeBox() and pin down single
 * rules: tiny moves, stale flags and hook counts, which parts follow, and what a copy keeps.
 */
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TestModels.h"
#include "graph/Model.h"

using graph::Model;
using testmodel::BoxModel;
using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Double-precision reference of the placement, written from the formulas
// rather than from the float code.
struct D4 {
    // Starts as the identity. translation() and linear() overwrite only the cells they need and so
    // keep the bottom row at 0 0 0 1.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // Points are columns, so in a * b the point passes through b first. A later step therefore has
    // to go on the left.
    D4 operator*(const D4& o) const
    {
        D4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                r.m[i][j] = 0;
                for (int k = 0; k < 4; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
            }
        return r;
    }
    // The divisor w is 1 for the placements used here, because their bottom row is 0 0 0 1.
    void apply(const double p[3], double out[3]) const
    {
        double w = m[3][0] * p[0] + m[3][1] * p[1] + m[3][2] * p[2] + m[3][3];
        for (int i = 0; i < 3; ++i) out[i] = (m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3]) / w;
    }
    static D4 translation(const double t[3])
    {
        D4 r;
        for (int i = 0; i < 3; ++i) r.m[i][3] = t[i];
        return r;
    }
    static D4 linear(const double a[3][3])
    {
        D4 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = a[i][j];
        return r;
    }
    // Applies inner with c as the fixed point: c goes to the origin, inner acts there, and the
    // last translation brings it back. With c = (7, 0, 0) and an x mirror, x = 5 becomes -2, then
    // 2, then 9.
    static D4 about(const double c[3], const D4& inner)
    {
        double neg[3] = {-c[0], -c[1], -c[2]};
        return translation(c) * inner * translation(neg);
    }
    // Widens the float values as they are, so the reference starts with the same rounding as the
    // model. The row-then-column order matches, with the translation in the last column.
    static D4 from(const Matrix4& f)
    {
        D4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.m[i][j] = f[i][j];
        return r;
    }
};

// Rodrigues' rotation about a unit axis.
void axisAngle(const double a[3], double angle, double out[3][3])
{
    // The formula needs a unit axis; another length would mix scaling into the result. For the
    // axis (0, 0, 1) the upper left block becomes c, -s, s, c, a counter-clockwise turn seen from
    // +z.
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    out[0][0] = t * a[0] * a[0] + c;
    out[0][1] = t * a[0] * a[1] - s * a[2];
    out[0][2] = t * a[0] * a[2] + s * a[1];
    out[1][0] = t * a[0] * a[1] + s * a[2];
    out[1][1] = t * a[1] * a[1] + c;
    out[1][2] = t * a[1] * a[2] - s * a[0];
    out[2][0] = t * a[0] * a[2] - s * a[1];
    out[2][1] = t * a[1] * a[2] + s * a[0];
    out[2][2] = t * a[2] * a[2] + c;
}

// The product is built in r and copied afterwards, so out may be the same array as a or b. The
// rotation steps below rely on this when they update ref.rotation in place.
void mul3(const double a[3][3], const double b[3][3], double out[3][3])
{
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

Matrix3 toFloat(const double a[3][3])
{
    return Matrix3(float(a[0][0]), float(a[0][1]), float(a[0][2]), float(a[1][0]), float(a[1][1]), float(a[1][2]),
                   float(a[2][0]), float(a[2][1]), float(a[2][2]));
}

// Expected state of the model. The three fields are tracked beside the matrix because they can't
// be read back from it: a turn about a distant point changes the matrix's last column but not the
// translation field.
struct Reference {
    D4 matrix;
    D4 init;
    double translation[3] = {0, 0, 0};
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double scale[3] = {1, 1, 1};
    double centre[3] = {0, 0, 0};

    // Where the body's centre lies now. A step that pivots on it must call this before changing
    // matrix, or the pivot would already have moved.
    void transformedCentre(double out[3]) const { (matrix * init).apply(centre, out); }
};

void expectNear(const Vector3& v, const double r[3], double tol, const std::string& what)
{
    EXPECT_NEAR(v.x, r[0], tol) << what;
    EXPECT_NEAR(v.y, r[1], tol) << what;
    EXPECT_NEAR(v.z, r[2], tol) << what;
}

// Hands out a model with the same corners as the random test. The tests below expect absolute hook
// counts and flags, so they depend on the settle() call here.
std::shared_ptr<BoxModel> makeBox()
{
    auto m = std::make_shared<BoxModel>(Vector3(-5, -10, 0), Vector3(15, 10, 8));
    m->settle();
    return m;
}

} // namespace

TEST(ModelPlacement, RandomSequencesFollowTheSteps)
{
    // The fixed seed makes the engine deliver the same numbers in each execution, so a reported
    // run and trail can be replayed.
    std::mt19937 rng(2718);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int run = 0; run < 40; ++run) {
        BoxModel model(Vector3(-5, -10, 0), Vector3(15, 10, 8));
        Reference ref;
        // Midpoint of the box corners, for instance (-5 + 15) / 2 = 5 in x, in body coordinates
        // before the initial matrix.
        ref.centre[0] = 5;
        ref.centre[1] = 0;
        ref.centre[2] = 4;

        // A placement the model came with: turned, scaled, moved.
        double axis0[3] = {0.6, 0.0, 0.8}, r0[3][3];
        // The axis already has unit length: 0.36 + 0.64 = 1.
        axisAngle(axis0, 0.7, r0);
        Matrix4 init(toFloat(r0));
        init = init * Matrix4(1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1);
        // Written into the last column after the product, so the offset is neither turned nor
        // scaled.
        init[0][3] = 3;
        init[1][3] = -2;
        init[2][3] = 1;
        model.setInitMatrix(init);
        ref.init = D4::from(init);

        std::string trail;
        for (int step = 0; step < 25; ++step) {
            // The numbers for all operations are drawn whether or not this step uses them. Only
            // the mirror takes one more, for its axis.
            int op = static_cast<int>(rng() % 8);
            double v[3] = {40 * u(rng), 40 * u(rng), 40 * u(rng)};
            double axis[3] = {u(rng), u(rng), u(rng)};
            double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            for (double& a : axis) a /= len;
            double angle = 3 * u(rng);
            // Factors lie between 0.8 and 1.2, so 25 steps can neither collapse the body nor blow
            // it up, and the scale never reaches zero, which the division in the last branch
            // needs.
            double f[3] = {1 + 0.2 * u(rng), 1 + 0.2 * u(rng), 1 + 0.2 * u(rng)};
            // The model gets rounded copies while the reference keeps the doubles. The tolerances
            // below have to absorb this difference as well as the model's own rounding.
            Vector3 vf{float(v[0]), float(v[1]), float(v[2])};
            Vector3 axisf{float(axis[0]), float(axis[1]), float(axis[2])};
            trail += std::to_string(op);

            if (op == 0) {
                model.translate(vf);
                // The shift acts in world space, after everything done so far, so it adds to the
                // translation field without being turned or scaled.
                ref.matrix = D4::translation(v) * ref.matrix;
                for (int i = 0; i < 3; ++i) ref.translation[i] += v[i];
            } else if (op == 1 || op == 2) {
                // Policy 1 about a point, policy 0 about the body's centre.
                double c[3] = {v[0], v[1], v[2]};
                if (op == 2) {
                    // The point v is still passed to the model in this case, but the expected
                    // pivot is the centre, so a model that used v would fail.
                    ref.transformedCentre(c);
                }
                double r[3][3];
                axisAngle(axis, angle, r);
                model.rotate(axisf, float(angle), op == 1 ? graph::ROTATE_GIVEN_POINT : graph::ROTATE_MODEL_CENTER,
                             vf);
                ref.matrix = D4::about(c, D4::linear(r)) * ref.matrix;
                // The new turn goes on the left here too. The translation field stays as it was,
                // although the matrix's last column may change.
                mul3(r, ref.rotation, ref.rotation);
            } else if (op == 3 || op == 4) {
                double c[3] = {v[0], v[1], v[2]};
                if (op == 4) {
                    ref.transformedCentre(c);
                }
                double s[3][3] = {{f[0], 0, 0}, {0, f[1], 0}, {0, 0, f[2]}};
                model.scale(Vector3(float(f[0]), float(f[1]), float(f[2])),
                            op == 3 ? graph::SCALE_GIVEN_POINT : graph::SCALE_MODEL_CENTER, vf);
                // The factors act along the world axes, even on a body that is already turned. The
                // scale field is just the running product per axis and the rotation field doesn't
                // change.
                ref.matrix = D4::about(c, D4::linear(s)) * ref.matrix;
                for (int i = 0; i < 3; ++i) ref.scale[i] *= f[i];
            } else if (op == 5) {
                int a = static_cast<int>(rng() % 3);
                double s[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                // A mirror is a scale by -1 on one axis about v. Only the coordinate of v on that
                // axis matters, since the other two cancel out.
                s[a][a] = -1;
                model.mirror(static_cast<graph::AxisType>(a), vf);
                ref.matrix = D4::about(v, D4::linear(s)) * ref.matrix;
                ref.scale[a] = -ref.scale[a];
            } else if (op == 6) {
                // To a target rotation about the body's own centre.
                double target[3][3], rt[3][3], d[3][3], c[3];
                axisAngle(axis, angle, target);
                // The inverse of a rotation is its transpose, so d = target * transposed(current)
                // is the turn still missing: d * current gives target.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) rt[i][j] = ref.rotation[j][i];
                mul3(target, rt, d);
                ref.transformedCentre(c);
                model.setRotation(toFloat(target));
                ref.matrix = D4::about(c, D4::linear(d)) * ref.matrix;
                // Takes the target itself instead of d * current, which keeps rounding from piling
                // up in the reference.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) ref.rotation[i][j] = target[i][j];
            } else {
                // setScale and setTranslation to absolute targets.
                double target[3] = {f[0], -f[1], f[2]}, c[3];
                ref.transformedCentre(c);
                // An absolute scale is reached by the ratio of target to current field. A field of
                // 2 and a target of 1 give the factor 0.5.
                double s[3][3] = {{target[0] / ref.scale[0], 0, 0},
                                  {0, target[1] / ref.scale[1], 0},
                                  {0, 0, target[2] / ref.scale[2]}};
                model.setScale(Vector3(float(target[0]), float(target[1]), float(target[2])),
                               graph::SCALE_MODEL_CENTER, Vector3::zero);
                ref.matrix = D4::about(c, D4::linear(s)) * ref.matrix;
                for (int i = 0; i < 3; ++i) ref.scale[i] = target[i];
                model.setTranslation(vf);
                double delta[3];
                // The distance is measured from the translation field, not from the matrix's last
                // column. With a field of 2 and a target of 10 the body moves by 8, wherever
                // earlier turns have carried it.
                for (int i = 0; i < 3; ++i) delta[i] = v[i] - ref.translation[i];
                ref.matrix = D4::translation(delta) * ref.matrix;
                for (int i = 0; i < 3; ++i) ref.translation[i] = v[i];
            }

            // The full transform maps body points as the steps do.
            Matrix4 full = model.fullTransformedMatrix();
            D4 refFull = ref.matrix * ref.init;
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner choose the high or low side in x, y and z. Corner 5 is
                // binary 101 and gives (15, -10, 8).
                double p[3] = {(corner & 1) ? 15.0 : -5.0, (corner & 2) ? 10.0 : -10.0, (corner & 4) ? 8.0 : 0.0};
                double expected[3];
                refFull.apply(p, expected);
                Vector3 got = full * Vector3(float(p[0]), float(p[1]), float(p[2]));
                // Float error grows with the size of the coordinates, so the tolerance does too.
                // An expected point (100, 0, 0) is allowed 2e-4 * 101, about 0.02.
                double scaleOfPoint = 1 + std::fabs(expected[0]) + std::fabs(expected[1]) + std::fabs(expected[2]);
                expectNear(got, expected, 2e-4 * scaleOfPoint, "run " + std::to_string(run) + " ops " + trail);
            }
            expectNear(model.translation(), ref.translation, 1e-3, "translation after " + trail);
            expectNear(model.scaleFactor(), ref.scale, 1e-4, "scale after " + trail);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(model.rotation()[i][j], ref.rotation[i][j], 1e-4) << "rotation after " << trail;
            // The box follows the full transform.
            AABB expectedBox = graph::PublicFunc::transformBox(full, AABB(model.lo, model.hi));
            EXPECT_NEAR(model.aabb().min.x, expectedBox.min.x, 1e-3 * (1 + std::fabs(expectedBox.min.x)));
            EXPECT_NEAR(model.aabb().max.z, expectedBox.max.z, 1e-3 * (1 + std::fabs(expectedBox.max.z)));
            // EXPECT failures don't end the test. Since every later step builds on this one, going
            // on would only repeat the same error.
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// A shift of 5e-7 per axis changes nothing, not even flags or counters, while 1e-6 on a single
// axis already counts as a move. The limit must stay between the two.
TEST(ModelPlacement, TinyTranslateIsIgnored)
{
    auto m = makeBox();
    Matrix4 before = m->transformedMatrix();
    m->translate(Vector3(5e-7f, -5e-7f, 0));
    EXPECT_EQ(m->transformedMatrix(), before);
    EXPECT_EQ(m->updates, 0);
    EXPECT_FALSE(m->isDirty());

    m->translate(Vector3(1e-6f, 0, 0));
    EXPECT_NE(m->transformedMatrix(), before);
    EXPECT_EQ(m->translation(), Vector3(1e-6f, 0, 0));
}

// A pure shift can move the cached box along, so that box stays valid. Only the box reported by
// allBoxStale() has to be worked out again.
TEST(ModelPlacement, TranslateMovesTheCachedBoxAndStalesTheFullBoxOnce)
{
    auto m = makeBox();
    AABB before = m->aabb();
    m->translate(Vector3(3, -4, 5));
    EXPECT_FALSE(m->boxStale());
    EXPECT_TRUE(m->allBoxStale());
    // Small whole numbers are exact in float, so equality is fair here: the corner (-5, -10, 0)
    // goes to (-2, -14, 5).
    EXPECT_EQ(m->cachedBox().min, before.min + Vector3(3, -4, 5));
    EXPECT_EQ(m->cachedBox().max, before.max + Vector3(3, -4, 5));
    EXPECT_TRUE(m->isDirty());
    EXPECT_EQ(m->resaves, 1);

    // The second move finds the full box stale already.
    m->translate(Vector3(1, 0, 0));
    EXPECT_EQ(m->updates, 1);
    EXPECT_EQ(m->resaves, 1);
}

TEST(ModelPlacement, SetScaleIsAbsoluteAndUndoesAMirror)
{
    auto m = makeBox();
    m->mirror(graph::AXIS_X, Vector3::zero);
    EXPECT_EQ(m->scaleFactor(), Vector3(-1, 1, 1));
    Matrix4 mirrored = m->transformedMatrix();
    m->setScale(Vector3(2, 2, 2), graph::SCALE_GIVEN_POINT, Vector3::zero);
    EXPECT_EQ(m->scaleFactor(), Vector3(2, 2, 2));
    // The x field is -1 after the mirror, so reaching 2 takes the factor 2 / -1 = -2, while y and
    // z take 2. The mirrored matrix has -1 in its first cell, and -2 * -1 = 2 turns the body back.
    Matrix4 expected = Matrix4(-2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1) * mirrored;
    EXPECT_EQ(m->transformedMatrix(), expected);
    EXPECT_EQ(m->transformedMatrix()[0][0], 2.0f);
}

TEST(ModelPlacement, MirrorTwiceReturnsAndBadAxisOnlyStales)
{
    auto m = makeBox();
    m->rotate(Vector3::unitZ, 0.4f, graph::ROTATE_GIVEN_POINT, Vector3(1, 2, 3));
    m->settle();
    Matrix4 start = m->transformedMatrix();
    m->mirror(graph::AXIS_X, Vector3(7, 0, 0));
    EXPECT_EQ(m->scaleFactor().x, -1.0f);
    m->mirror(graph::AXIS_X, Vector3(7, 0, 0));
    // Mirroring at x = 7 maps x to 14 - x, and doing it again gives x. The matrix passes through
    // rounding and needs a tolerance; the scale field only flips its sign and is compared exactly.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m->transformedMatrix()[i][j], start[i][j], 1e-5);
    EXPECT_EQ(m->scaleFactor(), Vector3(1, 1, 1));

    // Settled again so that the flags checked below belong to the next call and not to the two
    // mirrors.
    m->settle();
    start = m->transformedMatrix();
    // The value 3 lies past the axes 0 to 2. The matrix is left alone, yet the call still marks
    // the box and the total volume as stale.
    m->mirror(static_cast<graph::AxisType>(3), Vector3(7, 0, 0));
    EXPECT_EQ(m->transformedMatrix(), start);
    EXPECT_TRUE(m->boxStale());
    EXPECT_TRUE(m->totalVolumeStale());
}

TEST(ModelPlacement, RotateAboutAPointKeepsTheTranslationField)
{
    auto m = makeBox();
    m->translate(Vector3(2, 0, 0));
    m->rotate(Vector3::unitZ, 1.0f, graph::ROTATE_GIVEN_POINT, Vector3(50, 0, 0));
    EXPECT_EQ(m->translation(), Vector3(2, 0, 0));
    // The turn carries the last column from x = 2 to 50 - 48 * cos(1), about 24, while the field
    // still says 2. The two are allowed to differ.
    EXPECT_GT(std::fabs(m->transformedMatrix()[0][3] - 2.0f), 1.0f);
}

TEST(ModelPlacement, SetRotationTurnsBackAboutTheOwnCentre)
{
    auto m = makeBox();
    m->translate(Vector3(10, 20, 0));
    m->rotate(Vector3(0, 1, 0), 0.8f, graph::ROTATE_GIVEN_POINT, Vector3(-30, 5, 2));
    // modelCenter() is in body coordinates, so it takes the full matrix to find the centre in the
    // world. That point must survive setRotation(), even though the earlier turn was about another
    // one.
    Vector3 centre = m->fullTransformedMatrix() * m->modelCenter();
    m->setRotation(Matrix3::identity);
    Vector3 after = m->fullTransformedMatrix() * m->modelCenter();
    EXPECT_NEAR(after.x, centre.x, 1e-4);
    EXPECT_NEAR(after.y, centre.y, 1e-4);
    EXPECT_NEAR(after.z, centre.z, 1e-4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m->rotation()[i][j], i == j ? 1.0f : 0.0f, 1e-5);
}

// Setting a matrix outright splits it into translation, scale and rotation fields. The three
// scales differ, so mixed-up axes would show.
TEST(ModelPlacement, SetTransformedMatrixDerivesTheFields)
{
    auto m = makeBox();
    auto s = std::make_shared<testmodel::RecordingSupport>();
    m->addPart(s);
    Matrix3 r;
    r.fromAngleAxis(Vector3(0, 0, 1), 0.5f);
    Matrix4 t;
    t.makeTransform(Vector3(4, 5, 6), Vector3(2, 3, 4), r);
    m->setTransformedMatrix(t);
    EXPECT_EQ(m->translation(), Vector3(4, 5, 6));
    EXPECT_NEAR(m->scaleFactor().x, 2, 1e-5);
    EXPECT_NEAR(m->scaleFactor().y, 3, 1e-5);
    EXPECT_NEAR(m->scaleFactor().z, 4, 1e-5);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m->rotation()[i][j], r[i][j], 1e-5);
    // Unlike the step-by-step operations, this one leaves attached parts where they are.
    EXPECT_TRUE(s->moves.empty());
    EXPECT_TRUE(m->boxStale());
}

TEST(ModelPlacement, PartsFollowAsEachOperationSays)
{
    struct Case {
        const char* what;
        void (*op)(BoxModel&);
        // How many moves a part of each kind should record for the one operation.
        size_t supports, holes, raft;
    };
    const Case cases[] = {
        {"move with supports", [](BoxModel& m) { m.translate(Vector3(1, 0, 0), true); }, 1, 1, 1},
        {"move without supports", [](BoxModel& m) { m.translate(Vector3(1, 0, 0), false); }, 0, 1, 1},
        {"rotate with parts",
         [](BoxModel& m) { m.rotate(Vector3::unitZ, 0.3f, graph::ROTATE_GIVEN_POINT, Vector3::zero, false); }, 1, 1,
         1},
        {"rotate model only",
         [](BoxModel& m) { m.rotate(Vector3::unitZ, 0.3f, graph::ROTATE_GIVEN_POINT, Vector3::zero, true); }, 0, 0,
         0},
        {"scale", [](BoxModel& m) { m.scale(Vector3(2, 2, 2), graph::SCALE_MODEL_CENTER, Vector3::zero); }, 1, 1, 1},
        {"mirror", [](BoxModel& m) { m.mirror(graph::AXIS_Y, Vector3::zero); }, 1, 1, 1},
        {"matrix", [](BoxModel& m) { m.setTransformedMatrix(Matrix4::identity); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto m = makeBox();
        auto s = std::make_shared<testmodel::RecordingSupport>();
        auto h = std::make_shared<testmodel::RecordingHole>();
        auto r = std::make_shared<testmodel::RecordingRaft>();
        m->addPart(s);
        m->addPart(h);
        m->setPart(r);
        // Taken before the operation, because the check below needs the matrix on both sides of
        // it.
        Matrix4 before = m->transformedMatrix();
        c.op(*m);
        EXPECT_EQ(s->moves.size(), c.supports) << c.what;
        EXPECT_EQ(h->moves.size(), c.holes) << c.what;
        EXPECT_EQ(r->moves.size(), c.raft) << c.what;
        // A part moves by exactly what the model's matrix gained.
        if (!h->moves.empty()) {
            // The recorded move is the factor on the left: move * before = after. A move expressed
            // in body coordinates would not satisfy this in general.
            EXPECT_EQ(h->moves[0] * before, m->transformedMatrix()) << c.what;
        }
    }
}

TEST(ModelPlacement, CopyKeepsPlacementNotParts)
{
    auto m = makeBox();
    m->addPart(std::make_shared<graph::Support>());
    m->addPart(std::make_shared<graph::HoleStructure>());
    m->addPart(std::make_shared<graph::FontModel>());
    m->setPart(std::make_shared<graph::SupportRaft>());
    m->setCollide(true);
    m->rotate(Vector3::unitX, 0.5f, graph::ROTATE_MODEL_CENTER, Vector3::zero);
    m->setSequence(3);
    m->setExtruder(graph::EXTRUDER_FIRST);
    m->setStatus(graph::RENDER_STATUS_PICKED);
    // Brings the cached box up to date after the rotation, so the copy has a current box to take
    // over.
    m->aabb();

    // The copy takes over matrix, rotation, sequence, extruder, cached box and stale flag. Scene,
    // parts, collision and picked state belong to the source alone and start out empty or off.
    BoxModel copy(*m);
    EXPECT_EQ(copy.scene(), nullptr);
    EXPECT_TRUE(copy.supports().empty());
    EXPECT_TRUE(copy.holes().empty());
    EXPECT_TRUE(copy.fontModels().empty());
    EXPECT_EQ(copy.supportRaft(), nullptr);
    EXPECT_FALSE(copy.isCollide());
    EXPECT_FALSE(copy.isPicked());
    EXPECT_EQ(copy.transformedMatrix(), m->transformedMatrix());
    EXPECT_EQ(copy.rotation(), m->rotation());
    EXPECT_EQ(copy.sequence(), 3);
    EXPECT_EQ(copy.extruder(), graph::EXTRUDER_FIRST);
    EXPECT_EQ(copy.cachedBox().min, m->cachedBox().min);
    EXPECT_EQ(copy.allBoxStale(), m->allBoxStale());
}

TEST(ModelPlacement, InitialMatrixParts)
{
    auto m = makeBox();
    Matrix3 r;
    r.fromAngleAxis(Vector3(0, 1, 0), 0.25f);
    Matrix4 init;
    init.makeTransform(Vector3(1, 2, 3), Vector3(1, 1, 1), r);
    m->setInitMatrix(init);
    EXPECT_TRUE(m->boxStale());
    EXPECT_EQ(m->initPosition(), Vector3(1, 2, 3));
    // A turn of 0.25 about y reads back as (0, 0.25, 0), the angle standing in the component of
    // its axis.
    Vector3 rv = m->initRotation();
    EXPECT_NEAR(rv.x, 0, 1e-5);
    EXPECT_NEAR(rv.y, 0.25, 1e-5);
    EXPECT_NEAR(rv.z, 0, 1e-5);
    // With no step applied yet, the full transform is just the initial matrix.
    EXPECT_EQ(m->fullTransformedMatrix(), init);

    init.makeTransform(Vector3(1, 2, 3), Vector3(2, 3, 4), r);
    m->setInitMatrix(init);
    EXPECT_NEAR(m->initScale().x, 2, 1e-5);
    EXPECT_NEAR(m->initScale().z, 4, 1e-5);
}
