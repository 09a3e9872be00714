// The console front end's run of one command: the cards, the search on each, the selection, the
// workflow with its progress (each card's job at once), and what is printed and reported at the end.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "console/CliOptions.h"
#include "console/CliOutput.h"
#include "console/CliSelect.h"
#include "console/CliWindow.h"
#include "console/EventStream.h"
#include "console/Progress.h"
#include "console/StopSignals.h"
#include "engine/FirmwareImage.h"

namespace {

// What the command line asks of one card's job: its cameras by MAC, the login, the image read
// already, the range (the window's defaults when none is given).
JobInputs inputsOf(const Options& o, const Login& login, std::vector<Mac> cameras,
                   std::shared_ptr<const FirmwareImage> image) {
    JobInputs inputs;
    inputs.selected = std::move(cameras);
    inputs.login = login;
    inputs.image = std::move(image);
    if (inputs.image)
        inputs.firmwarePath = inputs.image->path;
    inputs.rangeStart = o.range.empty() ? kDefaultRangeStart : o.range.substr(0, o.range.find('-'));
    inputs.rangeEnd = o.range.empty() ? kDefaultRangeEnd : o.range.substr(o.range.find('-') + 1);
    return inputs;
}

// The run's list on the event stream: each camera as the search lists it, with its card.
void saySeen(EventStream& events, const std::vector<CTarnDlg*>& cards) {
    const RunListing listing = ListCameras(cards);
    std::vector<ListRow> rows;
    std::vector<std::string> on;
    for (const ListedCamera& camera : listing.rows) {
        rows.push_back(camera.row);
        on.push_back(CardName(*camera.card));
    }
    events.Seen(rows, on);
}

// Waits for seconds to pass, saying on the event stream each camera as the search lists it; false
// when a stop signal came first.
bool pause(double seconds, const std::vector<CTarnDlg*>& cards, EventStream* events) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < end;) {
        if (StopSignal() != 0)
            return false;
        if (events)
            saySeen(*events, cards);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (events)
        saySeen(*events, cards);
    return StopSignal() == 0;
}

// How long a stop signal may wait to be seen while a job runs.
constexpr auto kStopSeenWithin = std::chrono::milliseconds(50);

bool allJobsEnded(const std::vector<CTarnDlg*>& cards) {
    bool ended = true;
    for (CTarnDlg* card : cards)
        ended = card->Jobs().Threads().WaitForAll(kStopSeenWithin / cards.size()) && ended;
    return ended;
}

// Waits for every card's job to end, showing their progress; false when a stop signal came first.
bool waitForWorkflow(const std::vector<CTarnDlg*>& cards, ConsoleProgress& progress) {
    while (!allJobsEnded(cards) && StopSignal() == 0)
        progress.Tick();
    progress.Finish();
    if (StopSignal() != 0)
        return false;
    for (CTarnDlg* card : cards)
        card->Jobs().Threads().JoinAll();
    return true;
}

ConsoleProgress::Style progressStyle(const Options& o, std::size_t cards) {
    // A frame redrawn in place follows one card's job; several cards' jobs are printed as lines.
    if (::isatty(STDERR_FILENO))
        return cards == 1 ? ConsoleProgress::Style::Redraw : ConsoleProgress::Style::Events;
    return o.progress ? ConsoleProgress::Style::Events : ConsoleProgress::Style::None;
}

// The cards to search on: the one asked for (or the default), several, or every wired one, with
// the list they were chosen from.
struct ChosenCards {
    HostAdapterList list;
    std::vector<int> choices;

    const HostAdapter& at(int choice) const { return list.adapters.at(static_cast<std::size_t>(choice)); }
};

ChosenCards adaptersOf(const Options& o, const CTarnDlg::Platform& platform) {
    ChosenCards chosen{EnumerateHostAdapters(platform.readAdapters ? platform.readAdapters() : ReadSystemAdapters()),
                       {}};
    chosen.choices = ResolveAdapters(chosen.list, o.adapter);
    return chosen;
}

// What a run over several cards cannot keep, refused before anything is sent.
void checkSeveralCards(const Options& o, const ChosenCards& chosen) {
    if (chosen.choices.size() < 2)
        return;
    if (o.canary > 0)
        throw UsageError{"--canary takes one card: each card's job would hold back only its own cameras"};
    std::map<std::string, std::string> subnets; // first three octets -> the card that has them
    for (int choice : chosen.choices) {
        const HostAdapter& card = chosen.at(choice);
        const std::string subnet = card.address.substr(0, card.address.rfind('.'));
        if (o.workflow == Workflow::AutoIp && !subnets.emplace(subnet, card.interfaceName).second)
            throw UsageError{"auto-ip over " + subnets[subnet] + " and " + card.interfaceName + ", both on " + subnet +
                             ".0/24, would hand out the same addresses behind each; run it on one card at a time"};
    }
    for (int choice : chosen.choices) {
        const HostAdapter& card = chosen.at(choice);
        std::string why;
        if (!CardBindable(card.interfaceName, why))
            throw UsageError{"cannot bind a connection to " + card.interfaceName + " (" + why +
                             "), which several cards need to keep their cameras apart (Linux 5.7 or later, or "
                             "CAP_NET_RAW); give one --adapter"};
    }
}

// The image is read once, before anything is sent: every camera gets these bytes.
std::shared_ptr<const FirmwareImage> imageOf(const Options& o) {
    if (o.workflow != Workflow::Upgrade)
        return nullptr;
    auto loaded = FirmwareImage::Load(o.firmware);
    if (!loaded && loaded.Error().code == ENOENT)
        throw UsageError{"cannot read the firmware file \"" + o.firmware + "\""};
    if (!loaded)
        throw UsageError{loaded.Message()};
    return std::move(loaded.Value());
}

// The run's controllers, one per chosen card, each with a clock of its own so that stopping one
// card's waits leaves the others' alone.
struct Controllers {
    std::vector<std::unique_ptr<Clock>> clocks;
    std::vector<std::unique_ptr<CTarnDlg>> owned;
    std::vector<CTarnDlg*> cards;

    Controllers(const ChosenCards& chosen, CliWindow& window, const CTarnDlg::Platform& platform) {
        const std::vector<int>& choices = chosen.choices;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            // The console's login comes from its own options, or from the store as the session decides.
            CTarnDlg::Platform own = platform;
            own.logins = nullptr;
            if (choices.size() > 1) {
                own.bindToCard = true;
                for (int other : choices)
                    if (other != choices[i])
                        own.siblingCards.insert(chosen.at(other).interfaceName);
                // What an earlier run left on a card outside this run is put right once, by the first.
                own.leftoversElsewhere = i == 0;
            }
            clocks.push_back(std::make_unique<Clock>(Clock::ScaleFromEnvironment()));
            owned.push_back(std::make_unique<CTarnDlg>(window, *clocks.back(), own));
            cards.push_back(owned.back().get());
        }
        for (std::size_t i = 0; i < choices.size(); ++i) {
            cards[i]->OnInitDialog(choices[i]);
            // The controller reads the cards anew: one that went meanwhile must not leave two on one card.
            const HostAdapter* opened = cards[i]->Discovery().ChosenAdapter();
            if (choices.size() > 1 && (!opened || opened->interfaceName != chosen.at(choices[i]).interfaceName))
                throw UsageError{"the network cards changed while the run started; run it again"};
        }
    }
};

// One run of a command against the network, over its cards: what its parts share.
struct Session {
    const Options& o;
    std::ostream& out;
    std::ostream& err;
    CliWindow& window;
    EventStream* stream;
    const std::vector<CTarnDlg*>& cards;
    Login login{o.user, o.password};
    std::set<Mac> doublesSaid;
    std::vector<CTarnDlg*> pressed{}; // the cards whose button this run pressed

    bool severalCards() const { return cards.size() > 1; }

    // A stop signal: the cameras that can hear it are sent home and the rest journalled (stopping
    // does both), then the list says where each camera's job stood.
    int stop() {
        const int signal = StopSignal();
        err << "flashwell-cli: "
            << window.Say(
                   Text("Console", QT_TRANSLATE_NOOP("Console", "stopped by signal %1"), {std::to_string(signal)}))
            << "\n";
        for (CTarnDlg* card : cards)
            card->Jobs().Stop();
        for (CTarnDlg* card : cards)
            card->Jobs().Threads().JoinAll();
        PrintDevices(cards, o, out, window.Translate(), nullptr, stream);
        if (!o.report.empty()) {
            try {
                WriteReport(o.report, records());
            } catch (const UsageError& e) {
                if (!e.message.empty())
                    err << "flashwell-cli: " << e.message << "\n"; // the signal stays the reason for the exit
            }
        }
        cancel();
        return 128 + signal;
    }

    void cancel() {
        for (CTarnDlg* card : cards)
            card->OnCancel();
    }

    std::vector<CameraRecord> records() const {
        std::vector<CameraRecord> all;
        for (CTarnDlg* card : cards) {
            std::vector<CameraRecord> own = card->Fleet().Records().Records();
            all.insert(all.end(), own.begin(), own.end());
        }
        return all;
    }

    // The start-up's own lines, which the window shows under its list (the console window passes
    // the start-up's notes on to no one: these are they).
    void say(const Text& line) {
        err << "flashwell-cli: " << window.Say(line) << "\n";
        if (stream)
            stream->Note(line, NoteKind::StartUp);
    }

    // A camera seen on two cards is said once, when a search first lists it so.
    void sayDoubles() {
        for (const auto& [mac, note] : ListCameras(cards).doubles)
            if (doublesSaid.insert(mac).second)
                say(note);
    }

    // The login the command line gave; without one, the stored login where there is one.
    void takeStoredLogin(LoginStore* store) {
        if (o.loginGiven || store == nullptr || !o.workflow)
            return;
        LoginStore::Loaded loaded = store->Load();
        for (const Text& note : loaded.notes)
            say(note);
        if (loaded.login)
            login = {loaded.login->user, loaded.login->password};
    }

    // Cameras an earlier run left away are seen home before this run's job may touch the card;
    // false when a stop signal came first.
    bool startUp() {
        // What the rights allow holds for every card alike.
        if (!cards.front()->Jobs().RightsNote().empty())
            say(cards.front()->Jobs().RightsNote());
        for (CTarnDlg* card : cards)
            if (!startUp(*card))
                return false;
        return true;
    }

    bool startUp(CTarnDlg& dlg) {
        if (dlg.Jobs().Threads().AnyRunning())
            err << "flashwell-cli: "
                << window.Say(Text("Console", QT_TRANSLATE_NOOP("Console", "sending home the cameras an earlier job "
                                                                           "left at link-local addresses")))
                << "\n";
        while (!dlg.Jobs().Threads().WaitForAll(kStopSeenWithin) || dlg.IsBusy()) {
            if (StopSignal() != 0)
                return false;
        }
        dlg.Jobs().Threads().JoinAll();
        for (const Text& line : dlg.Leftovers().Replayed())
            say(line);
        if (const std::size_t stillAway = dlg.Leftovers().StillAwayAtStart(); stillAway > 0)
            say(stillAway == 1 ? Note(QT_TRANSLATE_NOOP("Note", "1 camera is still away from home; the next start "
                                                                "sends it home again"))
                               : Note(QT_TRANSLATE_NOOP("Note", "%1 cameras are still away from home; the next "
                                                                "start sends them home again"),
                                      {std::to_string(stillAway)}));
        JobOptions options;
        options.allowOtherModels = o.allowModelMismatch;
        options.skipCurrent = o.skipCurrent;
        options.parallel = o.parallel; // each card's job takes this many at once
        options.firstWave = o.canary;
        options.rebootTimeout = Clock::Milliseconds(static_cast<long long>(o.rebootTimeout * 1000));
        dlg.Jobs().SetOptions(options);
        if (!dlg.Discovery().ReceiverRunning())
            throw UsageError{"cannot receive camera replies: " + dlg.Discovery().ReceiverError()};
        return true;
    }

    // The cameras that failed in each card's newest job of the workflow; with several cards, a card
    // without one is said and left out.
    std::string failedLastTime() {
        if (!severalCards())
            return FailedLastTime(*cards.front(), *o.workflow, err);
        std::string macs;
        for (CTarnDlg* card : cards) {
            try {
                const std::string failed = FailedLastTime(*card, *o.workflow, err);
                macs += (macs.empty() ? "" : ",") + failed;
            } catch (const UsageError& e) {
                err << "flashwell-cli: " << e.message << "\n";
            }
        }
        if (macs.empty())
            throw UsageError{std::string("--select failed: no camera failed in the newest ") +
                             WorkflowName(*o.workflow) + " on any of the cards"};
        return macs;
    }

    // The cameras the command works on, by MAC, in the run's list order.
    std::vector<Mac> selection() {
        const std::vector<ListedCamera> rows = ListCameras(cards).rows;
        const bool retryFailed = o.select == "failed" && o.workflow != Workflow::CheckVersion;
        std::vector<int> selected =
            retryFailed ? ResolveSelection(rows, failedLastTime(), &err)
                        : ResolveSelection(rows, o.select.empty() || o.select == "failed" ? "all" : o.select);
        if (o.workflow != Workflow::CheckVersion && selected.empty())
            throw UsageError{rows.empty() ? "nothing to work on: no camera answered the search"
                                          : "nothing to work on: no camera is selected"};
        if (o.workflow == Workflow::CheckVersion && !o.selectGiven)
            selected = ResolveSelection(rows, "all"); // the check asks every listed camera, as the window does
        std::vector<Mac> macs;
        macs.reserve(selected.size());
        for (int r : selected)
            macs.push_back(rows[static_cast<std::size_t>(r)].row.mac());
        return macs;
    }

    // Presses the command's button on each card that lists a selected camera and waits for every
    // job's end; the exit status when a stop signal came first, which the progress still follows
    // while the cameras are sent home.
    std::optional<int> work(const std::vector<Mac>& selected, const std::shared_ptr<const FirmwareImage>& image) {
        const std::vector<ListedCamera> rows = ListCameras(cards).rows;
        std::vector<ConsoleProgress::Card> jobs;
        std::vector<std::vector<Mac>> cameras;
        for (CTarnDlg* card : cards) {
            ConsoleProgress::Card job{card, {}};
            std::vector<Mac> macs;
            for (const Mac& mac : selected) {
                const auto it =
                    std::find_if(rows.begin(), rows.end(), [&](const ListedCamera& c) { return c.row.mac() == mac; });
                if (it != rows.end() && it->card == card) {
                    job.rows.push_back(card->Discovery().List().RowOf(mac));
                    macs.push_back(mac);
                }
            }
            // One card presses even with nothing selected: its job says what there is to do.
            if (!macs.empty() || !severalCards()) {
                jobs.push_back(std::move(job));
                cameras.push_back(std::move(macs));
            }
        }
        if (jobs.empty()) { // a check with none listed on any card: the first card says so
            jobs.push_back({cards.front(), {}});
            cameras.emplace_back();
        }
        ConsoleProgress progress(jobs, err, progressStyle(o, cards.size()), window.Translate(), stream);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            pressed.push_back(jobs[i].dlg);
            PressWorkflow(*jobs[i].dlg, *o.workflow, inputsOf(o, login, cameras[i], image),
                          o.dryRun ? UpgradeMode::DryRun : UpgradeMode::Flash);
        }
        if (!waitForWorkflow(cards, progress))
            return stop();
        return std::nullopt;
    }

    // How many pressed cards did nothing, each said with why; a refusal the job's message already
    // printed is not printed twice. One card: the refusal is the run's usage error. Several: each
    // is said with its card, and the run goes on to its list.
    std::size_t refused() {
        std::size_t refusals = 0;
        for (CTarnDlg* card : pressed) {
            const Text why = card->Jobs().LastRefusal();
            if (why.empty())
                continue;
            ++refusals;
            const bool said = window.Said(why.English());
            if (!severalCards())
                throw UsageError{said ? std::string() : window.Say(why)};
            err << "flashwell-cli: " << CardName(*card) << ": "
                << (said ? window.Say(Text("Console", QT_TRANSLATE_NOOP("Console", "its job did nothing (above)")))
                         : window.Say(why))
                << "\n";
        }
        return refusals;
    }

    // The job's end on the event stream: how its cameras ended, by outcome.
    void sayEnded(const std::vector<Mac>& selected) {
        std::map<std::string, std::size_t> outcomes;
        std::size_t failed = 0;
        const std::vector<ListedCamera> rows = ListCameras(cards).rows;
        for (const Mac& mac : selected) {
            const auto it =
                std::find_if(rows.begin(), rows.end(), [&](const ListedCamera& c) { return c.row.mac() == mac; });
            const auto outcome = it == rows.end() ? std::nullopt : it->card->Fleet().Outcome(mac);
            const OutcomeKind kind = outcome ? outcome->kind : OutcomeKind::NotStarted;
            ++outcomes[OutcomeName(kind)];
            failed += IsFailure(kind) ? 1 : 0;
        }
        stream->Ended(*o.workflow, selected.size(), outcomes, failed);
    }

    // The closing list, the report and the exit status.
    int finish(const std::vector<Mac>& selected) {
        bool anyFailed = PrintDevices(cards, o, out, window.Translate(), o.dryRun ? &selected : nullptr, stream);
        // The closing search lists cameras afresh: a camera the range had no address for is failed
        // only in its record.
        const std::vector<CameraRecord> all = records();
        if (o.workflow == Workflow::AutoIp)
            anyFailed =
                anyFailed || std::any_of(all.begin(), all.end(), [](const CameraRecord& r) { return r.failed; });
        if (!o.report.empty())
            WriteReport(o.report, all);
        if (o.dryRun) {
            // Exit 0 only when every selected camera would be flashed.
            const std::vector<ListedCamera> rows = ListCameras(cards).rows;
            anyFailed = std::any_of(selected.begin(), selected.end(), [&](const Mac& mac) {
                const auto it =
                    std::find_if(rows.begin(), rows.end(), [&](const ListedCamera& c) { return c.row.mac() == mac; });
                const Plan plan = it == rows.end() ? Plan::Unreachable : PlanOf(it->card->Fleet().Outcome(mac));
                return plan != Plan::Flash && plan != Plan::Current;
            });
        }
        cancel();
        return anyFailed ? kExitFailedCamera : kExitOk;
    }
};

} // namespace

int RunCommand(const Options& o, const CTarnDlg::Platform& platform, std::ostream& out, std::ostream& err) {
    const ChosenCards chosen = adaptersOf(o, platform);
    checkSeveralCards(o, chosen);
    const std::shared_ptr<const FirmwareImage> image = imageOf(o);
    CliWindow window(err);
    std::optional<EventStream> events;
    if (o.events)
        events.emplace(out);
    EventStream* stream = events ? &*events : nullptr;
    window.StreamTo(stream);
    Controllers controllers(chosen, window, platform);
    Session run{o, out, err, window, stream, controllers.cards, {o.user, o.password}, {}};
    run.takeStoredLogin(platform.logins.get());
    // Replies keep arriving after the requests; the wait is the collection window.
    if (!run.startUp() || !pause(o.wait, run.cards, stream))
        return run.stop();
    run.sayDoubles();
    if (!o.workflow) {
        bool anyFailed = PrintDevices(run.cards, o, out, window.Translate(), nullptr, stream);
        run.cancel();
        return anyFailed ? kExitFailedCamera : kExitOk;
    }
    const std::vector<Mac> selected = run.selection();
    if (const auto stoppedWith = run.work(selected, image))
        return *stoppedWith;
    // The jobs that ran end on the stream, whatever became of a card that refused.
    const std::size_t refused = run.refused();
    if (stream && refused < run.pressed.size())
        run.sayEnded(selected);
    // Re-addressing ends with a Search: collect its replies as well.
    if (o.workflow == Workflow::AutoIp && !pause(o.wait, run.cards, stream))
        return run.stop();
    run.sayDoubles();
    const int status = run.finish(selected);
    return refused > 0 ? kExitUsage : status;
}
