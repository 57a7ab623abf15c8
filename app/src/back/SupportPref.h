#pragma once

#include <QString>

// One support solution: the parameters of support generation and the raft.
// Fields 1 to 15 are the keys of the support profile files.
struct SupportPref {
    double overhagThresh = 40.0;
    double space = 2.5;
    double raiseHeight = 2.0;
    bool linkPosts = false;
    bool yConnection = true;
    bool exteriorSupport = true;
    double tipSize = 0.5;
    double tipAngle = 45.0;
    double postSize = 0.8;
    double baseSize = 1.0;
    double baseHeight = 1.0;
    bool tipBall = true;
    double tipBallSize = 0.55;
    bool bottomSupport = false;
    double bottomThickness = 0.8;
    int raftShape = 1; // 0 none, 1 following the footprint, 2 rectangular
    double raftOffset = 2.0;
    double raftHeight = 0.2;

    // The 18 fields in order, separated by single spaces.
    QString toString() const;
    // Takes exactly 15 or 18 parts. False when a part does not parse; the
    // fields before it keep their new values.
    bool fromString(const QString& text);

    // Each parses one token or throws std::invalid_argument.
    static void strToDouble(const QString& s, double& out);
    static void strToBool(const QString& s, bool& out);
    static void strToInt(const QString& s, int& out);
};
