/*
 * Circulates a fixed set of blocks between two threads: the reader fills one, Full carries it to
 * the import in order, and Free brings it back for refilling. Lock guards both lists and the stop
 * flag, while the records in a block are touched without it, because just one side holds a block
 * at a time.
 */
#include "exchange/AdifRecordQueue.h"

#include <chrono>

namespace {
// How long the import waits for a block before its window's events run.
constexpr auto cIdleEvery = std::chrono::milliseconds(20);
} // namespace

bool TAdifRecordQueue::GetFilling(std::unique_lock<std::mutex> &lock)
{
    if (Filling)
        return true;
    // With all blocks made and none free, the reader sleeps here until GiveBack or Stop, which
    // caps the records in memory at 4 * 128 = 512.
    Changed.wait(lock, [this] { return StopAsked || !Free.empty() || Made < cBlocks; });
    if (StopAsked)
        return false;
    if (!Free.empty()) {
        Filling = std::move(Free.back());
        Free.pop_back();
    } else {
        Filling = std::make_unique<TBlock>();
        ++Made;
    }
    Filling->Count = 0;
    return true;
}

TAdifRecord *TAdifRecordQueue::NextRecord()
{
    if (!Filling || Filling->Count == cBlockRecords) {
        std::unique_lock<std::mutex> lock(Lock);
        if (Filling)
            Hand(lock);
        if (!GetFilling(lock))
            return nullptr;
    }
    // Count moves on only in RecordDone, so a record left unfinished is handed out again, cleared,
    // by the next call.
    TAdifRecord &r = Filling->Records[static_cast<size_t>(Filling->Count)];
    TfrmAdifImport::ClearEntry(r.Entry);
    r.ShrinkReport.clear();
    return &r;
}

void TAdifRecordQueue::RecordDone()
{
    ++Filling->Count;
}

void TAdifRecordQueue::Hand(std::unique_lock<std::mutex> &)
{
    Full.push_back(std::move(Filling));
    Changed.notify_all();
}

void TAdifRecordQueue::Finish(qsizetype endPos, std::exception_ptr error)
{
    std::unique_lock<std::mutex> lock(Lock);
    // A partly filled block is used as it is; otherwise a fresh one is fetched, so the last block
    // may hold 0 records.
    if (!GetFilling(lock))
        return;
    Filling->Last = true;
    Filling->EndPos = endPos;
    Filling->Error = std::move(error);
    Hand(lock);
}

TAdifRecordQueue::TBlock &TAdifRecordQueue::Take(const std::function<void()> &idle)
{
    std::unique_lock<std::mutex> lock(Lock);
    while (Full.empty()) {
        if (Changed.wait_for(lock, cIdleEvery, [this] { return !Full.empty(); }))
            break;
        // Released while idle runs, so that the reader can hand over a block meanwhile.
        lock.unlock();
        idle();
        lock.lock();
    }
    Taken = std::move(Full.front());
    Full.pop_front();
    return *Taken;
}

void TAdifRecordQueue::GiveBack()
{
    std::lock_guard<std::mutex> lock(Lock);
    if (!Taken)
        return;
    Free.push_back(std::move(Taken));
    Changed.notify_all();
}

void TAdifRecordQueue::Stop()
{
    std::lock_guard<std::mutex> lock(Lock);
    StopAsked = true;
    Changed.notify_all();
}
