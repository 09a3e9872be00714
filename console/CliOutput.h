#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/JobRecords.h"
#include "console/CliOptions.h"

class EventStream;

// What a dry run found a selected camera would undergo.
enum class Plan { Flash, Current, ModelMismatch, Wifi, Unauthorized, Unreachable };
const char* PlanName(Plan plan); // "flash", "current", "model-mismatch", "wifi", "unauthorized", "unreachable"
// The plan a dry run's outcome for the camera stands for; unreachable when it has none.
Plan PlanOf(const std::optional<CameraOutcome>& outcome);

int PrintAdapters(const HostAdapterList& list, const Options& o, std::ostream& out);

// One camera of the run's list: its row, and the controller of the card it is listed on.
struct ListedCamera {
    ListRow row;
    CTarnDlg* card = nullptr;
};
// The run's list: every card's rows in card order, each camera once. A camera two cards both see
// (a loop between their switches) stays on the card that listed it first; the note for each such
// camera names both.
struct RunListing {
    std::vector<ListedCamera> rows;
    std::map<Mac, Text> doubles;
};
RunListing ListCameras(const std::vector<CTarnDlg*>& cards);
// The card's interface name, as the list's Card column and the JSON's "card" show it.
std::string CardName(const CTarnDlg& card);

// Prints the device list and tells whether any listed camera is marked failed or, after a job, was
// left away from home. With plans, each planned camera's plan, model and version go with it. The
// table is in the console's language; JSON keeps the English texts, which scripts match on. With an
// event stream the JSON is its closing line. With several cards the table shows each row's card.
bool PrintDevices(const std::vector<CTarnDlg*>& cards, const Options& o, std::ostream& out,
                  const Text::Translate& translate, const std::vector<Mac>* planned = nullptr,
                  EventStream* events = nullptr);
inline bool PrintDevices(CTarnDlg& dlg, const Options& o, std::ostream& out, const Text::Translate& translate) {
    return PrintDevices(std::vector<CTarnDlg*>{&dlg}, o, out, translate);
}
// The run's records as one JSON array (FILE.json) or as CSV with a header row (FILE.csv).
void WriteReport(const std::string& path, const std::vector<CameraRecord>& records);
// True when the report's file name ends in .json or .csv.
bool ReportNameValid(const std::string& path);
