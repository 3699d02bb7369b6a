#pragma once
// The records of an ADIF file passed from the reader thread to the import in
// order, in blocks through a small bounded queue. A block comes back with
// its entries' buffers for the next records, so reading allocates little.
#include "exchange/frmAdifImport.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TAdifRecordQueue
{
public:
    static constexpr int cBlockRecords = 128;
    // Blocks in all: the reader is never far ahead of the import.
    static constexpr int cBlocks = 4;

    struct TBlock
    {
        std::vector<TAdifRecord> Records = std::vector<TAdifRecord>(cBlockRecords);
        int Count = 0;
        // The last block of the file: EndPos is the reader's last position,
        // Error what stopped it (if anything).
        bool Last = false;
        qsizetype EndPos = 0;
        std::exception_ptr Error;
    };

    // Reader side. The record to fill next (cleared), or nullptr once stopped.
    TAdifRecord *NextRecord();
    // The record from NextRecord is complete.
    void RecordDone();
    // Hands over what is filled as the last block.
    void Finish(qsizetype endPos, std::exception_ptr error = nullptr);

    // Import side. The next block in file order; waits for it, running
    // idle while it waits (the window keeps painting).
    TBlock &Take(const std::function<void()> &idle);
    // The block from Take is done with.
    void GiveBack();
    // The reader stops at its next record and drops what it holds.
    void Stop();

private:
    // Under Lock: a free block to fill, or nullptr once stopped.
    bool GetFilling(std::unique_lock<std::mutex> &lock);
    void Hand(std::unique_lock<std::mutex> &lock);

    std::mutex Lock;
    std::condition_variable Changed;
    bool StopAsked = false;
    int Made = 0;
    std::vector<std::unique_ptr<TBlock>> Free;
    std::deque<std::unique_ptr<TBlock>> Full;
    std::unique_ptr<TBlock> Filling; // the reader's
    std::unique_ptr<TBlock> Taken;   // the import's
};
