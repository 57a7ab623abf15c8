/*
 * Keeps the program's texts: a table of English sources by text id is translated into m_textTbl,
 * from which readers take copies. The constructor and retranslate() follow the same path: loadQm()
 * installs the language's translator, then setupText() translates the entries and swaps the new
 * table in. m_lock guards m_textTbl and m_noColon, shared for readers and exclusive for the swap.
 * source(), englishText() and extraSources() read only constant English tables and take no lock. A
 * change of the configured language shows only after retranslate().
 */
#include "back/TextMgr.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cassert>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace {

// The English source of every entry, by text id. Equal sources in one
// context share their translation; in different contexts they may differ.
const TextMgr::Source sources[TextMgr::textCount] = {
    {nullptr, "℃"}, // 0
    {nullptr, "©"}, // 1
    {nullptr, "°"}, // 2
    {nullptr, "μm"}, // 3
    {nullptr, ""}, // 4 reserved
    {"def", QT_TRANSLATE_NOOP("def", "untitled")}, // 5
    {"def", QT_TRANSLATE_NOOP("def", "About Sorrelvaunt")}, // 6
    {"def", QT_TRANSLATE_NOOP("def", "Sorrelvaunt")}, // 7
    {"def", QT_TRANSLATE_NOOP("def", "Connect Printer")}, // 8
    {"def", QT_TRANSLATE_NOOP("def", "Check for Updates")}, // 9
    {"def", QT_TRANSLATE_NOOP("def", "Edit Supports")}, // 10
    {"def", QT_TRANSLATE_NOOP("def", "Error")}, // 11
    {"def", QT_TRANSLATE_NOOP("def", "File List")}, // 12
    {"def", QT_TRANSLATE_NOOP("def", "Label Options")}, // 13
    {"def", QT_TRANSLATE_NOOP("def", "Hole Options")}, // 14
    {"def", QT_TRANSLATE_NOOP("def", "Extract Shell Options")}, // 15
    {"def", QT_TRANSLATE_NOOP("def", "Dental Base Option")}, // 16
    {"def", QT_TRANSLATE_NOOP("def", "Information")}, // 17
    {"def", QT_TRANSLATE_NOOP("def", "Preferences")}, // 18
    {"def", QT_TRANSLATE_NOOP("def", "Save New Profile")}, // 19
    {"def", QT_TRANSLATE_NOOP("def", "Select a file to load")}, // 20
    {"def", QT_TRANSLATE_NOOP("def", "Printer Type")}, // 21
    {"def", QT_TRANSLATE_NOOP("def", "Select a path to save file")}, // 22
    {"def", QT_TRANSLATE_NOOP("def", "Feedback")}, // 23
    {"def", QT_TRANSLATE_NOOP("def", "Warning")}, // 24
    {"def", QT_TRANSLATE_NOOP("def", "Print Setting")}, // 25
    {"def", QT_TRANSLATE_NOOP("def", "Update")}, // 26
    {"def", QT_TRANSLATE_NOOP("def", "Rename")}, // 27
    {"def", QT_TRANSLATE_NOOP("def", "&File")}, // 28
    {"def", QT_TRANSLATE_NOOP("def", "&Edit")}, // 29
    {"def", QT_TRANSLATE_NOOP("def", "&View")}, // 30
    {"def", QT_TRANSLATE_NOOP("def", "&Help")}, // 31
    {"def", QT_TRANSLATE_NOOP("def", "New Print Job")}, // 32
    {"def", QT_TRANSLATE_NOOP("def", "Save Print Job")}, // 33
    {"def", QT_TRANSLATE_NOOP("def", "Load File...")}, // 34
    {"def", QT_TRANSLATE_NOOP("def", "Save As...")}, // 35
    {"def", QT_TRANSLATE_NOOP("def", "Sample Files")}, // 36
    {"def", QT_TRANSLATE_NOOP("def", "Adapters")}, // 37
    {"def", QT_TRANSLATE_NOOP("def", "Recent Files")}, // 38
    {"def", QT_TRANSLATE_NOOP("def", "Clear recent files")}, // 39
    {"def", QT_TRANSLATE_NOOP("def", "File List")}, // 40
    {"def", QT_TRANSLATE_NOOP("def", "Quit")}, // 41
    {"def", QT_TRANSLATE_NOOP("def", "Undo")}, // 42
    {"def", QT_TRANSLATE_NOOP("def", "Redo")}, // 43
    {"def", QT_TRANSLATE_NOOP("def", "Clear Undo-Stack")}, // 44
    {"def", QT_TRANSLATE_NOOP("def", "Select All")}, // 45
    {"def", QT_TRANSLATE_NOOP("def", "Duplicate")}, // 46
    {"def", QT_TRANSLATE_NOOP("def", "Delete")}, // 47
    {"def", QT_TRANSLATE_NOOP("def", "Mirror Models")}, // 48
    {"def", QT_TRANSLATE_NOOP("def", "Mirror X")}, // 49
    {"def", QT_TRANSLATE_NOOP("def", "Mirror Y")}, // 50
    {"def", QT_TRANSLATE_NOOP("def", "Mirror Z")}, // 51
    {"def", QT_TRANSLATE_NOOP("def", "Repair Model")}, // 52
    {"def", QT_TRANSLATE_NOOP("def", "Leading Hole")}, // 53
    {"def", QT_TRANSLATE_NOOP("def", "Extract Shell")}, // 54
    {"def", QT_TRANSLATE_NOOP("def", "Print")}, // 55
    {"def", QT_TRANSLATE_NOOP("def", "Perspective")}, // 56
    {"def", QT_TRANSLATE_NOOP("def", "Orthographic")}, // 57
    {"def", QT_TRANSLATE_NOOP("def", "Show Model Outline")}, // 58
    {"def", QT_TRANSLATE_NOOP("def", "Show Model Slice Outline")}, // 59
    {"def", QT_TRANSLATE_NOOP("def", "Show Steep Overhang")}, // 60
    {"def", QT_TRANSLATE_NOOP("def", "Show Support Points Only")}, // 61
    {"def", QT_TRANSLATE_NOOP("def", "Enable/Disable")}, // 62
    {"def", QT_TRANSLATE_NOOP("def", "Set Overhang Threshold")}, // 63
    {"def", QT_TRANSLATE_NOOP("def", "Sorrelvaunt User Manual")}, // 64
    {"def", QT_TRANSLATE_NOOP("def", "Contact Us")}, // 65
    {"def", QT_TRANSLATE_NOOP("def", "Generate Base")}, // 66
    {"def", QT_TRANSLATE_NOOP("def", "Load")}, // 67
    {"def", QT_TRANSLATE_NOOP("def", "Position")}, // 68
    {"def", QT_TRANSLATE_NOOP("def", "Tool")}, // 69
    {"def", QT_TRANSLATE_NOOP("def", "Reset")}, // 70
    {"def", QT_TRANSLATE_NOOP("def", "Cancel")}, // 71
    {"def", QT_TRANSLATE_NOOP("def", "Back")}, // 72
    {"def", QT_TRANSLATE_NOOP("def", "Print")}, // 73
    {"def", QT_TRANSLATE_NOOP("def", "Add")}, // 74
    {"def", QT_TRANSLATE_NOOP("def", "Delete")}, // 75
    {"def", QT_TRANSLATE_NOOP("def", "Edit Supports")}, // 76
    {"def", QT_TRANSLATE_NOOP("def", "Remove Holes")}, // 77
    {"def", QT_TRANSLATE_NOOP("def", "Create Drain Holes")}, // 78
    {"def", QT_TRANSLATE_NOOP("def", "Layout")}, // 79
    {"def", QT_TRANSLATE_NOOP("def", "Support")}, // 80
    {"def", QT_TRANSLATE_NOOP("def", "Reset Rotation")}, // 81
    {"def", QT_TRANSLATE_NOOP("def", "Label Model")}, // 82
    {"def", QT_TRANSLATE_NOOP("def", "Plane Cut")}, // 83
    {"def", QT_TRANSLATE_NOOP("def", "Reset Cut")}, // 84
    {"def", QT_TRANSLATE_NOOP("def", "Repair")}, // 85
    {"def", QT_TRANSLATE_NOOP("def", "Ignore")}, // 86
    {"def", QT_TRANSLATE_NOOP("def", "Remove")}, // 87
    {"def", QT_TRANSLATE_NOOP("def", "Set As Default")}, // 88
    {"def", QT_TRANSLATE_NOOP("def", "Cancel")}, // 89
    {"def", QT_TRANSLATE_NOOP("def", "Connect")}, // 90
    {"def", QT_TRANSLATE_NOOP("def", "OK")}, // 91
    {"def", QT_TRANSLATE_NOOP("def", "Rescan")}, // 92
    {"def", QT_TRANSLATE_NOOP("def", "Restore Defaults")}, // 93
    {"def", QT_TRANSLATE_NOOP("def", "Edit")}, // 94
    {"def", QT_TRANSLATE_NOOP("def", "Skip This Version")}, // 95
    {"def", QT_TRANSLATE_NOOP("def", "Submit")}, // 96
    {"def", QT_TRANSLATE_NOOP("def", "Layout All")}, // 97
    {"def", QT_TRANSLATE_NOOP("def", "Apply")}, // 98
    {"def", QT_TRANSLATE_NOOP("def", "Import")}, // 99
    {"def", QT_TRANSLATE_NOOP("def", "Export")}, // 100
    {"cut", QT_TRANSLATE_NOOP("cut", "Direction")}, // 101
    {"def", QT_TRANSLATE_NOOP("def", "Draw With Mouse")}, // 102
    {"def", QT_TRANSLATE_NOOP("def", "X Axis")}, // 103
    {"def", QT_TRANSLATE_NOOP("def", "Y Axis")}, // 104
    {"def", QT_TRANSLATE_NOOP("def", "Z Axis")}, // 105
    {"cut", QT_TRANSLATE_NOOP("cut", "Position")}, // 106
    {"def", QT_TRANSLATE_NOOP("def", "Size")}, // 107
    {"def", QT_TRANSLATE_NOOP("def", "Estimated Print Time")}, // 108
    {"def", QT_TRANSLATE_NOOP("def", "Estimated Volume")}, // 109
    {"def", QT_TRANSLATE_NOOP("def", "h")}, // 110
    {"def", QT_TRANSLATE_NOOP("def", "m")}, // 111
    {"def", QT_TRANSLATE_NOOP("def", "mL")}, // 112
    {"def", QT_TRANSLATE_NOOP("def", "Printer Status")}, // 113
    {"def", QT_TRANSLATE_NOOP("def", "Ready")}, // 114
    {"def", QT_TRANSLATE_NOOP("def", "Busy")}, // 115
    {"def", QT_TRANSLATE_NOOP("def", "Error")}, // 116
    {"def", QT_TRANSLATE_NOOP("def", "Preheat")}, // 117
    {"def", QT_TRANSLATE_NOOP("def", "Printing")}, // 118
    {"def", QT_TRANSLATE_NOOP("def", "Paused")}, // 119
    {"def", QT_TRANSLATE_NOOP("def", "Homing")}, // 120
    {"def", QT_TRANSLATE_NOOP("def", "Print Progress")}, // 121
    {"def", QT_TRANSLATE_NOOP("def", "Print Controls")}, // 122
    {"def", QT_TRANSLATE_NOOP("def", "Pause")}, // 123
    {"def", QT_TRANSLATE_NOOP("def", "Resume")}, // 124
    {"def", QT_TRANSLATE_NOOP("def", "Abort")}, // 125
    {"def", QT_TRANSLATE_NOOP("def", "Cutting model...")}, // 126
    {"def", QT_TRANSLATE_NOOP("def", "Creating drain holes...")}, // 127
    {"def", QT_TRANSLATE_NOOP("def", "Generating base...")}, // 128
    {"def", QT_TRANSLATE_NOOP("def", "Generating support structures...")}, // 129
    {"def", QT_TRANSLATE_NOOP("def", "Loading file")}, // 130
    {"def", QT_TRANSLATE_NOOP("def", "Preparing to add supports...")}, // 131
    {"def", QT_TRANSLATE_NOOP("def", "Extracting shells...")}, // 132
    {"def", QT_TRANSLATE_NOOP("def", "Repairing model...")}, // 133
    {"def", QT_TRANSLATE_NOOP("def", "Saving file")}, // 134
    {"def", QT_TRANSLATE_NOOP("def", "Sending print file...")}, // 135
    {"def", QT_TRANSLATE_NOOP("def", "Slicing...")}, // 136
    {"def", QT_TRANSLATE_NOOP("def", "Trimming models...")}, // 137
    {"def", QT_TRANSLATE_NOOP("def", "Placing models...")}, // 138
    {"def", QT_TRANSLATE_NOOP("def", "Printable")}, // 139
    {"def", QT_TRANSLATE_NOOP("def", "Unprintable")}, // 140
    {"def", QT_TRANSLATE_NOOP("def", "High Probability Failure")}, // 141
    {"def", QT_TRANSLATE_NOOP("def", "Connection Type")}, // 142
    {"def", QT_TRANSLATE_NOOP("def", "Select Printer")}, // 143
    {"def", QT_TRANSLATE_NOOP("def", "IP Address")}, // 144
    {"def", QT_TRANSLATE_NOOP("def", "Ethernet")}, // 145
    {"def", QT_TRANSLATE_NOOP("def", "Occupied")}, // 146
    {"def", QT_TRANSLATE_NOOP("def", "Unconnected")}, // 147
    {"def", QT_TRANSLATE_NOOP("def", "Material Type")}, // 148
    {"def", QT_TRANSLATE_NOOP("def", "Layer Thickness")}, // 149
    {"def", QT_TRANSLATE_NOOP("def", "Exposure")}, // 150
    {"def", QT_TRANSLATE_NOOP("def", "Normal Exposure")}, // 151
    {"def", QT_TRANSLATE_NOOP("def", "Attach Layer")}, // 152
    {"def", QT_TRANSLATE_NOOP("def", "Base Exposure")}, // 153
    {"def", QT_TRANSLATE_NOOP("def", "# of Base Layers")}, // 154
    {"def", QT_TRANSLATE_NOOP("def", "Size Adjust")}, // 155
    {"def", QT_TRANSLATE_NOOP("def", "X Adjust")}, // 156
    {"def", QT_TRANSLATE_NOOP("def", "Y Adjust")}, // 157
    {"def", QT_TRANSLATE_NOOP("def", "Z Adjust")}, // 158
    {"def", QT_TRANSLATE_NOOP("def", "Outline Compensation")}, // 159
    {"def", QT_TRANSLATE_NOOP("def", "Infill")}, // 160
    {"def", QT_TRANSLATE_NOOP("def", "Shell Thickness")}, // 161
    {"def", QT_TRANSLATE_NOOP("def", "Light Intensity")}, // 162
    {"def", QT_TRANSLATE_NOOP("def", "Shape")}, // 163
    {"def", QT_TRANSLATE_NOOP("def", "Rectangle")}, // 164
    {"def", QT_TRANSLATE_NOOP("def", "Others")}, // 165
    {"def", QT_TRANSLATE_NOOP("def", "Infill")}, // 166
    {"def", QT_TRANSLATE_NOOP("def", "Bottom Grid")}, // 167
    {"def", QT_TRANSLATE_NOOP("def", "Density")}, // 168
    {"def", QT_TRANSLATE_NOOP("def", "Line Width")}, // 169
    {"def", QT_TRANSLATE_NOOP("def", "Bottom Thickness")}, // 170
    {"def", QT_TRANSLATE_NOOP("def", "Printing Speed Mode")}, // 171
    {"def", QT_TRANSLATE_NOOP("def", "Normal Mode")}, // 172
    {"def", QT_TRANSLATE_NOOP("def", "Fast Mode")}, // 173
    {"def", QT_TRANSLATE_NOOP("def", "Base")}, // 174
    {"def", QT_TRANSLATE_NOOP("def", "Generate Support")}, // 175
    {"def", QT_TRANSLATE_NOOP("def", "Delete Support")}, // 176
    {"def", QT_TRANSLATE_NOOP("def", "Projection")}, // 177
    {"def", QT_TRANSLATE_NOOP("def", "Density")}, // 178
    {"def", QT_TRANSLATE_NOOP("def", "Lower")}, // 179
    {"def", QT_TRANSLATE_NOOP("def", "Medium")}, // 180
    {"def", QT_TRANSLATE_NOOP("def", "High")}, // 181
    {"def", QT_TRANSLATE_NOOP("def", "Light")}, // 182
    {"def", QT_TRANSLATE_NOOP("def", "Heavy")}, // 183
    {"def", QT_TRANSLATE_NOOP("def", "Intensity")}, // 184
    {"def", QT_TRANSLATE_NOOP("def", "Lift Height")}, // 185
    {"def", QT_TRANSLATE_NOOP("def", "Edit Supports")}, // 186
    {"def", QT_TRANSLATE_NOOP("def", "Expert Mode >")}, // 187
    {"def", QT_TRANSLATE_NOOP("def", "Profile")}, // 188
    {"def", QT_TRANSLATE_NOOP("def", "Setting")}, // 189
    {"def", QT_TRANSLATE_NOOP("def", "Import Support Profile")}, // 190
    {"def", QT_TRANSLATE_NOOP("def", "Export Current Profile")}, // 191
    {"def", QT_TRANSLATE_NOOP("def", "Export All Profile")}, // 192
    {"def", QT_TRANSLATE_NOOP("def", "Rename Current Profile")}, // 193
    {"def", QT_TRANSLATE_NOOP("def", "Save As")}, // 194
    {"def", QT_TRANSLATE_NOOP("def", "New Profile Name")}, // 195
    {"def", QT_TRANSLATE_NOOP("def", "General")}, // 196
    {"def", QT_TRANSLATE_NOOP("def", "Overhang Threshold")}, // 197
    {"def", QT_TRANSLATE_NOOP("def", "Cross Connection")}, // 198
    {"def", QT_TRANSLATE_NOOP("def", "Y-shaped Connection")}, // 199
    {"def", QT_TRANSLATE_NOOP("def", "Post Size")}, // 200
    {"def", QT_TRANSLATE_NOOP("def", "Tip Diameter")}, // 201
    {"def", QT_TRANSLATE_NOOP("def", "Tip Angle")}, // 202
    {"def", QT_TRANSLATE_NOOP("def", "Post Diameter")}, // 203
    {"def", QT_TRANSLATE_NOOP("def", "Density")}, // 204
    {"def", QT_TRANSLATE_NOOP("def", "Base Diameter")}, // 205
    {"def", QT_TRANSLATE_NOOP("def", "Base Height")}, // 206
    {"def", QT_TRANSLATE_NOOP("def", "Enable Ball Tip")}, // 207
    {"def", QT_TRANSLATE_NOOP("def", "Disable")}, // 208
    {"def", QT_TRANSLATE_NOOP("def", "Ball Tip Diameter")}, // 209
    {"def", QT_TRANSLATE_NOOP("def", "Bottom Support Only")}, // 210
    {"def", QT_TRANSLATE_NOOP("def", "Bottom Thickness")}, // 211
    {"def", QT_TRANSLATE_NOOP("def", "Exterior Only")}, // 212
    {"def", QT_TRANSLATE_NOOP("def", "<different values>")}, // 213
    {"def", QT_TRANSLATE_NOOP("def", "Cylindrical")}, // 214
    {"def", QT_TRANSLATE_NOOP("def", "Frustum")}, // 215
    {"def", QT_TRANSLATE_NOOP("def", "Cuboid")}, // 216
    {"def", QT_TRANSLATE_NOOP("def", "Hole Depth")}, // 217
    {"def", QT_TRANSLATE_NOOP("def", "Hole Diameter")}, // 218
    {"def", QT_TRANSLATE_NOOP("def", "Bottom Diameter")}, // 219
    {"def", QT_TRANSLATE_NOOP("def", "Hole Size")}, // 220
    {"def", QT_TRANSLATE_NOOP("def", "Restrict Hole Direction")}, // 221
    {"def", QT_TRANSLATE_NOOP("def", "Unrestricted")}, // 222
    {"def", QT_TRANSLATE_NOOP("def", "Vertical")}, // 223
    {"def", QT_TRANSLATE_NOOP("def", "Horizontal")}, // 224
    {"def", QT_TRANSLATE_NOOP("def", "X-Axis")}, // 225
    {"def", QT_TRANSLATE_NOOP("def", "Y-Axis")}, // 226
    {"def", QT_TRANSLATE_NOOP("def", "Height")}, // 227
    {"def", QT_TRANSLATE_NOOP("def", "Hole Position")}, // 228
    {"def", QT_TRANSLATE_NOOP("def", "Auto Detected")}, // 229
    {"def", QT_TRANSLATE_NOOP("def", "Top")}, // 230
    {"def", QT_TRANSLATE_NOOP("def", "Bottom")}, // 231
    {"def", QT_TRANSLATE_NOOP("def", "Smooth Model Edges")}, // 232
    {"def", QT_TRANSLATE_NOOP("def", "Content")}, // 233
    {"def", QT_TRANSLATE_NOOP("def", "Label Size")}, // 234
    {"def", QT_TRANSLATE_NOOP("def", "Label Depth")}, // 235
    {"def", QT_TRANSLATE_NOOP("def", "Precision")}, // 236
    {"def", QT_TRANSLATE_NOOP("def", "Auto layout imported models")}, // 237
    {"def", QT_TRANSLATE_NOOP("def", "Check for updates after startup")}, // 238
    {"def", QT_TRANSLATE_NOOP("def", "Yes")}, // 239
    {"def", QT_TRANSLATE_NOOP("def", "No")}, // 240
    {"def", QT_TRANSLATE_NOOP("def", "Font Size")}, // 241
    {"def", QT_TRANSLATE_NOOP("def", "Language")}, // 242
    {"def", QT_TRANSLATE_NOOP("def", "Large")}, // 243
    {"def", QT_TRANSLATE_NOOP("def", "Medium")}, // 244
    {"def", QT_TRANSLATE_NOOP("def", "Small")}, // 245
    {"def", QT_TRANSLATE_NOOP("def", "Enable model repair hints")}, // 246
    {"def", QT_TRANSLATE_NOOP("def", "Interface maximization at startup")}, // 247
    {"def", QT_TRANSLATE_NOOP("def", "Bits")}, // 248
    {nullptr, ""}, // 249 reserved
    {"def", QT_TRANSLATE_NOOP("def", "Change Logs")}, // 250
    {"def", QT_TRANSLATE_NOOP("def", "Title")}, // 251
    {"def", QT_TRANSLATE_NOOP("def", "Suggestion")}, // 252
    {"def", QT_TRANSLATE_NOOP("def", "Problem")}, // 253
    {"def", QT_TRANSLATE_NOOP("def", "Feedback Content")}, // 254
    {"def", QT_TRANSLATE_NOOP("def", "Attachments")}, // 255
    {"def", QT_TRANSLATE_NOOP("def", "Send log files")}, // 256
    {"def", QT_TRANSLATE_NOOP("def", "Your Email")}, // 257
    {"def", QT_TRANSLATE_NOOP("def", "Choose attached files")}, // 258
    {"def", QT_TRANSLATE_NOOP("def", "Sending feedback now...")}, // 259
    {"def", QT_TRANSLATE_NOOP("def", "Checking network connection...")}, // 260
    {"def", QT_TRANSLATE_NOOP("def", "Connect All")}, // 261
    {"def", QT_TRANSLATE_NOOP("def", "Print Preview")}, // 262
    {"def", QT_TRANSLATE_NOOP("def", "Save Print Task")}, // 263
    {"def", QT_TRANSLATE_NOOP("def", "Send")}, // 264
    {"def", QT_TRANSLATE_NOOP("def", "Send And Print")}, // 265
    {"def", QT_TRANSLATE_NOOP("def", "Abort Printing")}, // 266
    {"def", QT_TRANSLATE_NOOP("def", "Disconnect")}, // 267
    {"def", QT_TRANSLATE_NOOP("def", "Device Control")}, // 268
    {"def", QT_TRANSLATE_NOOP("def", "Select Printer")}, // 269
    {"def", QT_TRANSLATE_NOOP("def", "Wi-Fi")}, // 270
    {"def", QT_TRANSLATE_NOOP("def", "Print Task Name")}, // 271
    {"def", QT_TRANSLATE_NOOP("def", "Printability")}, // 272
    {"def", QT_TRANSLATE_NOOP("def", "Material")}, // 273
    {"def", QT_TRANSLATE_NOOP("def", "Material Volume")}, // 274
    {"def", QT_TRANSLATE_NOOP("def", "Total Print Time")}, // 275
    {"def", QT_TRANSLATE_NOOP("def", "Idle")}, // 276
    {"def", QT_TRANSLATE_NOOP("def", "Connected")}, // 277
    {"def", QT_TRANSLATE_NOOP("def", "Connect Failed")}, // 278
    {"def", QT_TRANSLATE_NOOP("def", "Select All")}, // 279
    {"def", QT_TRANSLATE_NOOP("def", "No machine connected, please connect first!")}, // 280
    {"def", QT_TRANSLATE_NOOP("def", "Checking for Updates...")}, // 281
    {"def", QT_TRANSLATE_NOOP("def", "Don't show this message again")}, // 282
    {"def", QT_TRANSLATE_NOOP("def", "Layers")}, // 283
    {"def", QT_TRANSLATE_NOOP("def", "Printer Type")}, // 284
    {"def", QT_TRANSLATE_NOOP("def", "Please select the printer type first. You can change the printer type via [Print]->[Printer Type] on the menu bar.")}, // 285
    {"def", QT_TRANSLATE_NOOP("def", "Select a model to edit.")}, // 286
    {"def", QT_TRANSLATE_NOOP("def", "Select Base")}, // 287
    {"def", QT_TRANSLATE_NOOP("def", "Space Between Models")}, // 288
    {"def", QT_TRANSLATE_NOOP("def", "Place taller models in the middle")}, // 289
    {"def", QT_TRANSLATE_NOOP("def", "Platform Margin")}, // 290
    {"view", QT_TRANSLATE_NOOP("view", "Left")}, // 291
    {"view", QT_TRANSLATE_NOOP("view", "Right")}, // 292
    {"view", QT_TRANSLATE_NOOP("view", "Top")}, // 293
    {"view", QT_TRANSLATE_NOOP("view", "Bottom")}, // 294
    {"view", QT_TRANSLATE_NOOP("view", "Front")}, // 295
    {"view", QT_TRANSLATE_NOOP("view", "Back")}, // 296
    {"def", QT_TRANSLATE_NOOP("def", "Printer Name")}, // 297
    {"def", QT_TRANSLATE_NOOP("def", "Continue to print")}, // 298
    {"def", QT_TRANSLATE_NOOP("def", "Operate")}, // 299
    {"def", QT_TRANSLATE_NOOP("def", "Error generating supports. Check file and please try again.")}, // 300
    {"def", QT_TRANSLATE_NOOP("def", "An error occurred while accessing the server.")}, // 301
    {"def", QT_TRANSLATE_NOOP("def", "Once cleared, you cannot undo or redo the previous steps. Continue? ")}, // 302
    {"def", QT_TRANSLATE_NOOP("def", "Cancel print job? ")}, // 303
    {"def", QT_TRANSLATE_NOOP("def", "Saving in progress, are you sure you want to cancel?")}, // 304
    {"def", QT_TRANSLATE_NOOP("def", "Slicing in progress, are you sure you want to cancel?")}, // 305
    {"def", QT_TRANSLATE_NOOP("def", "Print in progress, are you sure you want to cancel?")}, // 306
    {"def", QT_TRANSLATE_NOOP("def", "Printing file is sending, do you want to abort?")}, // 307
    {"def", QT_TRANSLATE_NOOP("def", "Drain holes or supports may be deleted when extracting shell. Continue?")}, // 308
    {"def", QT_TRANSLATE_NOOP("def", "The file %1 already exists. Do you want to overwrite it?")}, // 309
    {"def", QT_TRANSLATE_NOOP("def", "If saved as %1, the model will save without the drain holes. Continue? ")}, // 310
    {"def", QT_TRANSLATE_NOOP("def", "In order to ensure a successful print, it's highly recommended to alter the original file name prior to saving the supports. Continue anyway? ")}, // 311
    {"def", QT_TRANSLATE_NOOP("def", "Auto support generation will replace current supports, continue?")}, // 312
    {"def", QT_TRANSLATE_NOOP("def", "Are you sure you want to remove material \"%1\"?")}, // 313
    {"def", QT_TRANSLATE_NOOP("def", "Are you sure you want to remove profile \"%1\"?")}, // 314
    {"def", QT_TRANSLATE_NOOP("def", "Drain holes or supports will be deleted when generating base. Continue?")}, // 315
    {"def", QT_TRANSLATE_NOOP("def", "Network error!")}, // 316
    {"def", QT_TRANSLATE_NOOP("def", "Connect failed(%1)!")}, // 317
    {"def", QT_TRANSLATE_NOOP("def", "Error cutting models! Check file and please try again.")}, // 318
    {"def", QT_TRANSLATE_NOOP("def", "Error generating base.")}, // 319
    {"def", QT_TRANSLATE_NOOP("def", "File(s) are positioned outside of the printing area. Continue slicing anyway?")}, // 320
    {"def", QT_TRANSLATE_NOOP("def", "Invalid material name.")}, // 321
    {"def", QT_TRANSLATE_NOOP("def", "Invalid profile name.")}, // 322
    {"def", QT_TRANSLATE_NOOP("def", "Failed to load file.")}, // 323
    {"def", QT_TRANSLATE_NOOP("def", "Please check file types. Sorrelvaunt cannot support multiple file types at once, aside from STL and OBJ files. ")}, // 324
    {"def", QT_TRANSLATE_NOOP("def", "Printer is busy, please wait.")}, // 325
    {"def", QT_TRANSLATE_NOOP("def", "Failed to create drain holes.")}, // 326
    {"def", QT_TRANSLATE_NOOP("def", "A material with this name already exists.")}, // 327
    {"def", QT_TRANSLATE_NOOP("def", "Error repairing model, please try again.")}, // 328
    {"def", QT_TRANSLATE_NOOP("def", "Model is too large to print, continue slicing anyway?")}, // 329
    {"def", QT_TRANSLATE_NOOP("def", "This model is off the platform, do you want to put it on the platform?")}, // 330
    {"def", QT_TRANSLATE_NOOP("def", "Models are off the platform, continue slicing anyway?")}, // 331
    {"def", QT_TRANSLATE_NOOP("def", "Maximum height exceeded after adding raft, continue slicing?")}, // 332
    {"def", QT_TRANSLATE_NOOP("def", "Left-click and drag to draw cut plane, then use the cut function.")}, // 333
    {"def", QT_TRANSLATE_NOOP("def", "Printer(s) unavailable. ")}, // 334
    {"def", QT_TRANSLATE_NOOP("def", "File missing or can't find any application to open the %1 file.")}, // 335
    {"def", QT_TRANSLATE_NOOP("def", "Out of memory!")}, // 336
    {"def", QT_TRANSLATE_NOOP("def", "Out of memory! Try clicking [Edit] -> [Clear Undo-Stack] to free up memory.")}, // 337
    {"def", QT_TRANSLATE_NOOP("def", "A profile with this name already exists.")}, // 338
    {"def", QT_TRANSLATE_NOOP("def", "Save changes before closing?")}, // 339
    {"def", QT_TRANSLATE_NOOP("def", "Save supports to model? ")}, // 340
    {"def", QT_TRANSLATE_NOOP("def", "Model repaired successfully.")}, // 341
    {"def", QT_TRANSLATE_NOOP("def", "Error processing file prior to adding supports.")}, // 342
    {"def", QT_TRANSLATE_NOOP("def", "Error extracting shells.")}, // 343
    {"def", QT_TRANSLATE_NOOP("def", "Failed to remove file %1. Try again with a different file name.")}, // 344
    {"def", QT_TRANSLATE_NOOP("def", "Failed to export file %1. Try again with a different file name.")}, // 345
    {"def", QT_TRANSLATE_NOOP("def", "Failed to repair model, please try again.")}, // 346
    {"def", QT_TRANSLATE_NOOP("def", "Failed to save file.")}, // 347
    {"def", QT_TRANSLATE_NOOP("def", "The file name %1 is too large, please shorten it and reload the file before printing.")}, // 348
    {"def", QT_TRANSLATE_NOOP("def", "File name is too long, shorten to %1?")}, // 349
    {"def", QT_TRANSLATE_NOOP("def", "Failed to send print file, check connection and try again.")}, // 350
    {"def", QT_TRANSLATE_NOOP("def", "File sending cancelled (file name: %1)")}, // 351
    {"def", QT_TRANSLATE_NOOP("def", "Slicing error.")}, // 352
    {"def", QT_TRANSLATE_NOOP("def", "You are running the latest version of Sorrelvaunt.")}, // 353
    {"def", QT_TRANSLATE_NOOP("def", "Sorrelvaunt update available, download now? ")}, // 354
    {"def", QT_TRANSLATE_NOOP("def", "Supports added.")}, // 355
    {"def", QT_TRANSLATE_NOOP("def", "Working on previous task, please wait...")}, // 356
    {"def", QT_TRANSLATE_NOOP("def", "Printer's TF card is out of space.")}, // 357
    {"def", QT_TRANSLATE_NOOP("def", "Error trimming model, please try again.")}, // 358
    {"def", QT_TRANSLATE_NOOP("def", "Unknown error!")}, // 359
    {"def", QT_TRANSLATE_NOOP("def", "The VGA card can only support old versions of OpenGL. You are suggested updating the driver so that it can support OpenGL 2.1 or above.")}, // 360
    {"def", QT_TRANSLATE_NOOP("def", "Successfully generated base.")}, // 361
    {"def", QT_TRANSLATE_NOOP("def", "Flat base detected. Selected model(s) do not need bases to be generated. ")}, // 362
    {"def", QT_TRANSLATE_NOOP("def", "Shell extraction completed.")}, // 363
    {"def", QT_TRANSLATE_NOOP("def", "Auto layout error, please try again.")}, // 364
    {"def", QT_TRANSLATE_NOOP("def", "Current configuration is user-defined, can not be selected!")}, // 365
    {"def", QT_TRANSLATE_NOOP("def", "Machine id does not matched, are you sure to continue?")}, // 366
    {"def", QT_TRANSLATE_NOOP("def", "Profile import success!")}, // 367
    {"def", QT_TRANSLATE_NOOP("def", "Profile import fail!")}, // 368
    {"def", QT_TRANSLATE_NOOP("def", "Occupied(%1)")}, // 369
    {"def", QT_TRANSLATE_NOOP("def", "Model is out of print size, please check!")}, // 370
    {"def", QT_TRANSLATE_NOOP("def", "Model is not on platform, please check!")}, // 371
    {"def", QT_TRANSLATE_NOOP("def", "Model has defects, please check!")}, // 372
    {"def", QT_TRANSLATE_NOOP("def", "Machine is already connected.")}, // 373
    {"def", QT_TRANSLATE_NOOP("def", "Task name is invalid, please check.")}, // 374
    {"def", QT_TRANSLATE_NOOP("def", "Printer type not match, please check.")}, // 375
    {"def", QT_TRANSLATE_NOOP("def", "Please confirm that the printer is ready")}, // 376
    {"def", QT_TRANSLATE_NOOP("def", "The bottom grid and support base functions are turned on at the same time, please confirm whether to continue slicing")}, // 377
    {"def", QT_TRANSLATE_NOOP("def", "Printer name (%1) is too long, please shorten it!")}, // 378
    {"def", QT_TRANSLATE_NOOP("def", "Feedback title required.")}, // 379
    {"def", QT_TRANSLATE_NOOP("def", "Feedback content required.")}, // 380
    {"def", QT_TRANSLATE_NOOP("def", "Feedback title is too long, can not exceed %1 byte.")}, // 381
    {"def", QT_TRANSLATE_NOOP("def", "Feedback content is too long, can not exceed %1 byte.")}, // 382
    {"def", QT_TRANSLATE_NOOP("def", "Cannot attach additional files.")}, // 383
    {"def", QT_TRANSLATE_NOOP("def", "Size of attached file can not exceed %1M.")}, // 384
    {"def", QT_TRANSLATE_NOOP("def", "Error occurred while sending feedback, please try again.")}, // 385
    {"def", QT_TRANSLATE_NOOP("def", "Thank you for your feedback! We'll review your comments and make any necessary improvements.")}, // 386
    {"def", QT_TRANSLATE_NOOP("def", "We value your feedback! Are you sure you want to cancel?")}, // 387
    {"def", QT_TRANSLATE_NOOP("def", "Resin tank film remaining life: %1%. It is recommended that you check the resin tank film before the next printing.")}, // 388
    {"def", QT_TRANSLATE_NOOP("def", "The total number of printing layers of resin tank film has reached the set value. To ensure printing accuracy, it is recommended that you replace the resin tank film and reset the number of layers to zero.")}, // 389
    {"tip", QT_TRANSLATE_NOOP("tip", "Hold the Ctrl key, left click and drag mouse to add Cross Connection or Inclined Support.")}, // 390
    {"tip", QT_TRANSLATE_NOOP("tip", "Ctrl + left click to delete support in selected region.")}, // 391
    {"tip", QT_TRANSLATE_NOOP("tip", "Support points will be placed on surfaces that exceed the specified angle.")}, // 392
    {"tip", QT_TRANSLATE_NOOP("tip", "The diameter of the contact area between the model and supports. \nAs base diameter increases, the holding force of the support increases and require more effort to remove.")}, // 393
    {"tip", QT_TRANSLATE_NOOP("tip", "The angle between tip slope and the vertical direction, a smaller\nangle makes a longer tip.")}, // 394
    {"tip", QT_TRANSLATE_NOOP("tip", "The diameter of the support post. Increasing the diameter \nwill strengthen the supports and will become more difficult to remove.")}, // 395
    {"tip", QT_TRANSLATE_NOOP("tip", "The diameter of the bottom post. The larger the base diameter, \nsupports adhere to the build platform better and the more difficult to remove.")}, // 396
    {"tip", QT_TRANSLATE_NOOP("tip", "The distance from the platform before the support diameter begins to narrow and cross-beams are placed. \nAs base height increases, the bottom of the supports become stronger.")}, // 397
    {"tip", QT_TRANSLATE_NOOP("tip", "The spacing among posts, the smaller the value the closer the posts.")}, // 398
    {"tip", QT_TRANSLATE_NOOP("tip", "Connect the adjacent supports with a slash to get a stronger and more stable effect.")}, // 399
    {"tip", QT_TRANSLATE_NOOP("tip", "Combines nearby supports where possible, reducing the overall number of posts and volume of resin consumed.")}, // 400
    {"tip", QT_TRANSLATE_NOOP("tip", "Strengthens the connection between the model and supports by adding a ball, increasing the contact area. ")}, // 401
    {"tip", QT_TRANSLATE_NOOP("tip", "Increasing the tip diameter will strengthen the connection between the model and supports, but will make the supports more difficult to remove after printing.")}, // 402
    {"tip", QT_TRANSLATE_NOOP("tip", "Generate supports only on the bottom surface of the model.")}, // 403
    {"tip", QT_TRANSLATE_NOOP("tip", "Determine which parts of model belong to the bottom, in which thickness\nrange will generate Auto Supports.")}, // 404
    {"tip", QT_TRANSLATE_NOOP("tip", "Selectively generates supports that can make direct contact with the build platform from the outside of the model. \nOverhangs within the model will not be supported.")}, // 405
    {"tip", QT_TRANSLATE_NOOP("tip", "Tip: model not repaired.")}, // 406
};

// Texts that are translated at run time outside this table: names that
// have been support solution names, and the toolkit's own widget texts (no
// translator but ours is installed). The names of the built-in tables come
// from the tables themselves.
const TextMgr::Source extraTexts[] = {
    {"def", QT_TRANSLATE_NOOP("def", "No room on the platform for %1.")},
    {"def", QT_TRANSLATE_NOOP("def", "No base generated for %1: the model is closed, with no open side for a base to "
                                     "close, and has no flat area at its bottom to stand on.")},
    {"def", QT_TRANSLATE_NOOP("def", "These profile files cannot be read and were not loaded; the program goes on "
                                     "with the other profiles:")},
    {"def", QT_TRANSLATE_NOOP("def", "And %1 more profile files.")},
    {"resolution", QT_TRANSLATE_NOOP("resolution", "Model-die Support")},
    {"QAbstractSpinBox", QT_TRANSLATE_NOOP("QAbstractSpinBox", "&Step up")},
    {"QAbstractSpinBox", QT_TRANSLATE_NOOP("QAbstractSpinBox", "Step &down")},
    {"QAbstractSpinBox", QT_TRANSLATE_NOOP("QAbstractSpinBox", "&Select All")},
    {"QDialog", QT_TRANSLATE_NOOP("QDialog", "What's This?")},
    {"QDialogButtonBox", QT_TRANSLATE_NOOP("QDialogButtonBox", "&OK")},
    {"QDialogButtonBox", QT_TRANSLATE_NOOP("QDialogButtonBox", "Cancel")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Undo")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Redo")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Cu&t")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Copy")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Paste")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Delete")},
    {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Select All")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Undo")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Redo")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "Cu&t")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Paste")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "Delete")},
    {"QWidgetTextControl", QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "Select Color")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "Hu&e:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Sat:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Val:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Red:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Green:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "Bl&ue:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "A&lpha channel:")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Basic colors")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Custom colors")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "Cursor at %1, %2, color: %3\nPress ESC to cancel")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "&Add to Custom Colors")},
    {"QColorDialog", QT_TRANSLATE_NOOP("QColorDialog", "Pick Screen Color")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "All Files (*)")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Directories")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&Open")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&Save")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Open")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "%1 already exists.\nDo you want to replace it?")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "My Computer")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&Rename")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&Delete")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Show &hidden files")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Back")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Parent Directory")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "List View")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Detail View")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "File type:")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Directory:")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Are sure you want to delete '%1'?")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Could not delete directory.")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Recent Places")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Save As")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Drive")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "File")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Unknown")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Find Directory")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Show ")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Forward")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "New Folder")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&New Folder")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "&Choose")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Remove")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "File &name:")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Look in:")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "Create New Folder")},
    {"QFileDialog", QT_TRANSLATE_NOOP("QFileDialog", "All Files (*.*)")},
    {"QGnomeTheme", QT_TRANSLATE_NOOP("QGnomeTheme", "&Cancel")},
    {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes")},
    {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "&No")},
    {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel")},
    {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "OK")},
};

// The shared object that text(), get_append_colon() and retranslate() work on. It is fetched
// before m_lock is taken, since the lock is a member of it. The constructor's own steps do not
// come through here: they act directly on the object being built.
TextMgr& mgr() { return *Singleton<TextMgr>::instance(); }

// Entries whose English source no longer says what the program does. The
// source stays the key of their translations, so a language that has one
// keeps it; untranslated, the entry reads as written here.
const struct {
    // Index into sources and into the translated table. setupText() uses it unchecked, so it must
    // lie between 0 and textCount - 1. Were an id listed twice, the first entry would win, in
    // setupText() as in englishText().
    TextId id;
    // Shown in place of the source when no translation exists. It is converted from UTF-8 as it
    // stands and is not a lookup key, so changing it costs no language its translation.
    const char* english;
} englishWording[] = {
    {285, "Please select the printer type first. You can change it later: click the printer name in the status bar "
          "at the bottom of the window, then choose another Printer Type in Print Setting."},
};

} // namespace

// Leaves a complete table behind, in the configured language or in English. A missing language
// file is no failure, but an exception from fetching the configuration or the data directory is
// not caught on this path and leaves the constructor; tryTs() is the reader that turns such a
// failure into a fallback text.
TextMgr::TextMgr()
{
    // Gives the table its full length at once; setupText() then swaps in another vector of the
    // same length, so an index from 0 to textCount - 1 is valid from here on.
    m_textTbl.resize(textCount);
    // loadQm() is evaluated first, as the argument, so its translator is installed before
    // setupText() looks anything up. The other way round, the entries would be translated without
    // this language's catalogue and stay English.
    setupText(loadQm());
    // Has to follow the swap: until then the table holds null strings, which are just what the
    // check rejects.
    assertCheck();
}

// Defaulted here, where the include above makes QTranslator a complete type, as the deleter of the
// unique_ptr in m_translator needs.
TextMgr::~TextMgr() = default;

// Installs the translator for the configured language and answers whether that language writes its
// labels without a colon. The result is no success flag: false means "append colons" and comes
// back for a file that does not load, for a language whose record cannot be had and for one whose
// noColon is false. Only in the first of these cases is no translator left, so that the texts fall
// back to English.
bool TextMgr::loadQm()
{
    // A new translator replaces the old one; deleting an installed
    // translator also uninstalls it.
    m_translator = std::make_unique<QTranslator>();
    // Read anew at each call, which is how a changed setting takes effect: the language has to be
    // set in ConfigMgr before retranslate() is called.
    const QString code = Singleton<ConfigMgr>::instance()->language;
    // The code is part of the file name: "de" gives "language_de.qm" in the data directory. A new
    // language therefore needs a file named after its code.
    const QString file = Utils::joinPath(Singleton<PathMgr>::instance()->dataDir(), "language_" + code + ".qm");
    // load() answers false for a file that is absent or is no valid catalogue. The former
    // translator is already gone at this point, so a failed load does not return to the previous
    // language but to the English sources.
    if (!m_translator->load(file)) {
        // The empty translator is dropped, so that after loadQm() a non-null m_translator means
        // one that was loaded and installed. retranslate() relies on this in its null test.
        m_translator.reset();
        // The texts are English now, and false makes get_append_colon() end them with a colon, as
        // in "Density:".
        return false;
    }
    // The application keeps only the raw pointer; m_translator remains the owner and must hold the
    // object for as long as it is installed. The installation has to precede setupText(), whose
    // translate() calls search the installed translators.
    QCoreApplication::installTranslator(m_translator.get());
    // A language may have its catalogue file and yet no record that DataMgr can give. The
    // translator stays installed in that case: the texts are translated all the same, and only the
    // colon rule falls back to its default.
    try {
        return DataMgr::language(code).noColon;
    } catch (const std::runtime_error&) {
        // Reached only for runtime_error and what derives from it; an exception of another kind
        // passes on to the caller of the constructor or of retranslate().
        return false;
    }
}

// Translates the whole source table with the translators installed at the moment, then publishes
// the texts and the colon rule together. The work is done in a local table, so readers wait only
// for the swap, and an exception while it is being filled leaves the former texts in place. It
// does not load a language itself: loadQm() must have run before.
void TextMgr::setupText(bool noColon)
{
    // As long as sources, so that an id means the same position in both. The strings start out
    // null and the loop below fills them by index.
    QVector<QString> table(textCount);
    for (int i = 0; i < textCount; ++i) {
        // The id is nothing but the position in sources, so an entry inserted in the middle would
        // shift the ids after it. The save task, for example, asks for "Failed to save file." by
        // the number 347.
        const Source& s = sources[i];
        // A null context marks a text that is the same in each language, such as "°" with id 2: it
        // is converted from UTF-8 and not looked up. With a context, translate() returns the
        // translation or, finding none, the source itself, so an untranslated entry reads in
        // English. The -1 stands for "no plural count", and a "%1" stays in the text for the
        // caller's arg().
        table[i] = s.context ? QCoreApplication::translate(s.context, s.text, nullptr, -1) : QString::fromUtf8(s.text);
    }
    // Has to follow the translation, since only its result tells whether a language has the entry.
    // For id 285 without a translation, the table holds the source that points to the menu bar,
    // and it becomes the sentence about the status bar. With a translation the entry differs from
    // the source and is left alone.
    for (const auto& w : englishWording) {
        // Compared by text, because translate() does not say whether it found anything. A
        // catalogue that repeats the English source word for word therefore counts as untranslated
        // too and gets the wording from englishWording.
        if (table[w.id] == QString::fromUtf8(sources[w.id].text))
            table[w.id] = QString::fromUtf8(w.english);
    }
    // Exclusive, so that no reader is in the table during the change, and taken only after the
    // slow lookups. Being declared after table, the lock is released first at the end of the
    // function; the former strings, by then in table, are destroyed after that without keeping
    // readers waiting.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Only the vectors' internals change places, which keeps the locked stretch short. Strings
    // handed out before are not affected, as a QString copy holds its own reference to its data.
    m_textTbl.swap(table);
    // Set under the same lock as the texts, so that get_append_colon() cannot pair one language's
    // text with another's colon rule.
    m_noColon = noColon;
}

// Checks that no entry came out null, which in Qt is not the same as empty: an empty text passes.
// A null arises where a source has no text pointer, as it would for ids at the end of sources that
// have no initializer. With NDEBUG defined nothing is checked. It takes no lock itself, so it
// belongs where no setupText() runs beside it.
void TextMgr::assertCheck() const
{
    // The index is the text id, so the value of i at a failed assertion names the entry of sources
    // to look at.
    for (int i = 0; i < textCount; ++i)
        assert(!m_textTbl[i].isNull());
}

// Returns a copy of the entry in the current language. The copy stays valid after a later
// retranslate() but keeps the language it was read in, so whoever displays it has to ask again. An
// id outside 0 to textCount - 1 gives a null string and no error.
QString TextMgr::text(TextId id)
{
    const TextMgr& m = mgr();
    // Shared, so that readers on several threads, such as tasks that describe themselves through
    // ts(), do not block one another; they wait only while setupText() swaps the tables.
    std::shared_lock<std::shared_mutex> lock(m.m_lock);
    // value() checks the range, which operator[] leaves to the caller. The returned string is made
    // before the lock is destroyed, so the copy is complete when a waiting swap goes ahead.
    return m.m_textTbl.value(id);
}

// Gives the text as a label, with a colon at the end unless the language goes without. The colon
// is added at each read and not stored, so one entry serves both forms: in English, id 168 is
// "Density" from text() and "Density:" from here.
QString TextMgr::get_append_colon(TextId id)
{
    const TextMgr& m = mgr();
    // One lock spans the reading of the text and of the flag. With a lock for each, a change of
    // language could fall between them.
    std::shared_lock<std::shared_mutex> lock(m.m_lock);
    // Appending below makes a new string from this copy, so the entry in the table stays without a
    // colon for text().
    const QString t = m.m_textTbl.value(id);
    // The colon follows directly, with no blank on either side; a caller that wants space adds it.
    // An id outside the table has no text, so only the colon, or nothing, is left.
    return m.m_noColon ? t : t + ':';
}

// Switches to the language that ConfigMgr names now: the old translator goes out, the new one
// comes in and the table is rebuilt. Texts fetched before stay as they were, so windows have to
// read theirs again afterwards. m_translator is not covered by m_lock, so calls must not overlap
// one another.
void TextMgr::retranslate()
{
    // Not const, unlike in the readers, since both the translator and the table are replaced.
    TextMgr& m = mgr();
    // Null after a load that failed, when there is nothing to take out. Otherwise the old
    // translator leaves the application's search list here, before loadQm() destroys it.
    if (m.m_translator)
        QCoreApplication::removeTranslator(m.m_translator.get());
    // As in the constructor, the argument is evaluated first, so setupText() finds the new
    // translator installed. Other threads go on reading the former language's table until the swap
    // and do not meet a half-filled one.
    m.setupText(m.loadQm());
}

// Looks up a text that is known only at run time, such as a material's name, and so has no id. The
// context keeps equal texts with different meanings apart; showExtraTs() uses "material" and
// "resolution". A text without a translation comes back unchanged when it is plain ASCII, so a
// name can be passed without knowing whether the catalogue has it.
QString TextMgr::tsQString(const char* context, const QString& text)
{
    // The lookup key is the text's Latin-1 bytes, which for ASCII are the same as its UTF-8 bytes.
    // The temporary byte array lives to the end of the full expression, so the pointer holds for
    // the whole call, and the returned string does not refer to it.
    return QCoreApplication::translate(context, text.toLatin1().constData(), nullptr, -1);
}

// Puts the texts that have no id through translate(): names from the loaded data first, then the
// fixed list in extraTexts. The results are not kept, so neither the table nor the translator
// changes, and m_lock is not needed.
void TextMgr::showExtraTs()
{
    const DataMgr& data = *Singleton<DataMgr>::instance();
    // These names come from the data and not from a list here, so a material added to the data is
    // covered without a change to extraTexts.
    for (const DatMaterial& m : data.materials())
        tsQString("material", m.name);
    // first() requires a list that is not empty, hence the test. Only the first machine's
    // solutions are gone through, so a solution name that occurs with another machine alone is not
    // asked for.
    if (!data.machines().isEmpty())
        for (const DatSupportSln& s : data.machines().first().solution.supportSlns)
            tsQString("resolution", s.name);
    // Unlike sources, the entries here all have a context, so translate() is called without the
    // null test that setupText() makes. An entry added to extraTexts must have one too.
    for (const Source& s : extraTexts)
        QCoreApplication::translate(s.context, s.text, nullptr, -1);
}

// Returns the context and the English text as they stand in sources, regardless of the current
// language and of englishWording: for id 285 that is the sentence about the menu bar, which is the
// key of its translations. The two pointers refer to string literals, so the result may be kept
// for as long as the program runs.
TextMgr::Source TextMgr::source(TextId id)
{
    // Both ends are tested because the plain array checks nothing: -1 and textCount give the null
    // pair, textCount - 1 is still accepted. Callers should tell a bad id by the null text; a null
    // context alone also occurs with valid entries, such as id 2.
    if (id < 0 || id >= textCount)
        return Source{nullptr, nullptr};
    // A copy of the two pointers, so the caller cannot alter the table through it. No lock is
    // needed, as sources is constant.
    return sources[id];
}

// Gives the English wording for an id whatever the current language is: the one from
// englishWording if it has the id, else the source. So 285 gives the sentence about the status
// bar, 347 gives "Failed to save file.", and an id outside the table gives a null string.
QString TextMgr::englishText(TextId id)
{
    // Searched before sources, since source() knows nothing of the replacements and would return
    // the outdated sentence. The same order of preference holds in setupText() for an untranslated
    // entry.
    for (const auto& w : englishWording) {
        if (w.id == id)
            return QString::fromUtf8(w.english);
    }
    // The range check on id is left to source(), so an invalid id arrives here as a null text.
    const Source s = source(id);
    // The sources are UTF-8, which matters for entries outside ASCII, such as "℃" with id 0 or
    // "μm" with id 3: taken as Latin-1, each such sign would turn into several wrong characters.
    return s.text ? QString::fromUtf8(s.text) : QString();
}

// Hands a copy of extraTexts to callers outside, for whom the array in the unnamed namespace is
// out of reach. The order is that of the array, but a position is no text id and must not be
// passed to text(). The pointers refer to literals, so the vector may be kept.
QVector<TextMgr::Source> TextMgr::extraSources()
{
    // std::begin and std::end take the length from the array's type, so a text added to extraTexts
    // needs no count changed here.
    return QVector<Source>(std::begin(extraTexts), std::end(extraTexts));
}

// Short form of TextMgr::text() with the same rules: a copy in the current language, and a null
// string for an id outside the table. The tasks take their descriptions and error texts from it,
// for example ts(136) for "Slicing..." and ts(352) for "Slicing error.".
QString ts(TextId id) { return TextMgr::text(id); }

// For places that need a text even if the text manager cannot be had, such as a message about a
// failed start. The fallback stands in only for that failure: an id outside the table still goes
// to text() and gives a null string, not the fallback.
QString tryTs(TextId id, const char* fallback)
{
    try {
        // The result is not used; the call only finds out whether the manager can be had. Its
        // constructor fetches the configuration and the data directory, and an exception from
        // there is meant to end here and not in the caller.
        Singleton<TextMgr>::instance();
    } catch (...) {
        // The fallback is read as Latin-1, unlike the UTF-8 of the tables, so it is best kept to
        // ASCII. A null pointer is allowed and gives a null string.
        return fallback ? QString::fromLatin1(fallback) : QString();
    }
    // Outside the try block, since the manager is known to exist by now; an exception from the
    // read itself would reach the caller.
    return TextMgr::text(id);
}
