#pragma once
// The journal of the host's replacing writes: each write notes the temporary file it is
// about to create (beside its target) before creating it, and drops the note once the
// temporary is renamed into place or removed. A kill between the two leaves the note, and
// the next start removes every temporary still noted, wherever it lies, and nothing else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::host {

// A write an earlier run did not finish: its target kept what it held (or stayed absent),
// and its temporary was removed.
struct InterruptedWrite {
    std::string target;
    std::string temporary;
    std::uint64_t bytes = 0;     // what the temporary held
    bool target_exists = false;  // the target holds its earlier content
};

// Notes go into `folder` (made when missing) from now on; without a folder, none are kept.
// The folder is opened as a folder of its own: a link in its place is refused (logged, and
// told once through `take_journal_refusal`), and then no notes are kept. Set once at start,
// before the first write.
void use_write_journal(std::filesystem::path folder);

// Why this run keeps no journal, for the user (empty when it keeps one); taken once.
std::string take_journal_refusal();

// Removes the temporaries the notes in the journal folder name, and the notes. Only files
// named as the host names its notes are read or removed (never through a link); each note
// is settled on its own, so one that cannot be read or settled never stops the others.
// Only a regular file named as the host names its temporaries, beside the note's target,
// or a "<file>.partial" an earlier version's note proves the host made, is ever removed; a
// link is never followed. Run at start, before this run writes anything.
std::vector<InterruptedWrite> sweep_write_journal();

// What the start-up sweep removed; taken once (a second call answers nothing).
std::vector<InterruptedWrite> take_interrupted_writes();

// The name the host gives a temporary beside `target`: "." + its name + ".tw-" + `suffix`.
std::filesystem::path temporary_beside(const std::filesystem::path& target,
                                       const std::string& suffix);
// Whether `temporary` is such a name beside `target`, with six letters or digits.
bool is_temporary_of(const std::filesystem::path& target, const std::filesystem::path& temporary);

struct JournalWriter;

// One noted temporary: the note is dropped when this goes.
class JournalNote {
public:
    JournalNote() = default;
    JournalNote(JournalNote&& other) noexcept;
    JournalNote& operator=(JournalNote&& other) noexcept;
    JournalNote(const JournalNote&) = delete;
    JournalNote& operator=(const JournalNote&) = delete;
    ~JournalNote();

private:
    friend struct JournalWriter;
    std::filesystem::path note_;
};

// Notes that `temporary` is about to be created for `target`. Nothing when no journal is in
// use or the note cannot be written (the write goes ahead; only its sweep is lost).
std::optional<JournalNote> note_temporary(const std::filesystem::path& target,
                                          const std::filesystem::path& temporary);

// A temporary the page fills and settles itself (open_temporary_beside): its note is kept
// until the page renames or removes it, and outlives the process, so a kill part way leaves
// it for the next start's sweep.
void hold_temporary(const std::filesystem::path& temporary, std::optional<JournalNote> note);
bool is_held_temporary(const std::filesystem::path& temporary);
// The temporary was renamed or removed: its note goes.
void settle_held_temporary(const std::filesystem::path& temporary);
// Every temporary held now, for a page that ended holding them.
std::vector<std::filesystem::path> held_temporaries();

}  // namespace tw::host
