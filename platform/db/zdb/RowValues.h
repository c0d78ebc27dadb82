// RowValues.h - TRowValues: the values a dataset holds, and what a driver
// statement appends a row to (IDbStatement::AppendValues).
#pragma once

#include "Variant.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// The values a dataset holds, row after row, in chunks of
// Z_ROWVALUES_CHUNK values. Appending never moves a value (a vector's
// doubling moved each several times) and allocates once per chunk.
// Invariant: while FOwning is false every stored value owns nothing
// (Variant::OwnsNothing), so Clear ends the values without visiting them;
// any writable access sets FOwning, as it may store a text.
class TRowValues {
public:
    static constexpr size_t Z_ROWVALUES_CHUNK = 2048;  // 64 KB of values per chunk

    TRowValues() = default;
    TRowValues(const TRowValues&) = delete;
    TRowValues& operator=(const TRowValues&) = delete;
    ~TRowValues() { Clear(true); }

    size_t size() const { return FSize; }
    const Variant& operator[](size_t I) const { return FChunks[I / Z_ROWVALUES_CHUNK][I % Z_ROWVALUES_CHUNK]; }
    Variant& operator[](size_t I) {
        FOwning = true;
        return FChunks[I / Z_ROWVALUES_CHUNK][I % Z_ROWVALUES_CHUNK];
    }
    // Value I (I < size()) and, in Left, how many values from it on lie
    // side by side in its chunk (>= 1; those from size() on not alive).
    const Variant* Run(size_t I, size_t& Left) const {
        const size_t InChunk = I % Z_ROWVALUES_CHUNK;
        Left = Z_ROWVALUES_CHUNK - InChunk;
        return FChunks[I / Z_ROWVALUES_CHUNK] + InChunk;
    }
    void push_back(Variant&& V) {
        if (FSize == FChunks.size() * Z_ROWVALUES_CHUNK) AddChunk();
        if (!V.OwnsNothing()) FOwning = true;
        new (&FChunks[FSize / Z_ROWVALUES_CHUNK][FSize % Z_ROWVALUES_CHUNK]) Variant(std::move(V));
        ++FSize;
    }
    // Appends a value made in place from Args (no variant moved).
    template<class... A>
    void emplace_back(A&&... Args) {
        if (FSize == FChunks.size() * Z_ROWVALUES_CHUNK) AddChunk();
        const Variant* V = new (&FChunks[FSize / Z_ROWVALUES_CHUNK][FSize % Z_ROWVALUES_CHUNK]) Variant(std::forward<A>(Args)...);
        if (!V->OwnsNothing()) FOwning = true;
        ++FSize;
    }
    // The storage of the next values, as many as the chunk they fall in
    // still holds (a new chunk when none has room): Out points at it, the
    // answer is how many (>= 1). Values made there count once Appended.
    size_t Room(Variant*& Out) {
        if (FSize == FChunks.size() * Z_ROWVALUES_CHUNK) AddChunk();
        const size_t InChunk = FSize % Z_ROWVALUES_CHUNK;
        Out = FChunks[FSize / Z_ROWVALUES_CHUNK] + InChunk;
        return Z_ROWVALUES_CHUNK - InChunk;
    }
    // Counts the N values made at Room's storage as appended; Owning: one
    // of them may own something.
    void Appended(size_t N, bool Owning) {
        FOwning = FOwning || Owning;
        FSize += N;
    }
    // Removes the values First..Last-1; those after them move up.
    void Erase(size_t First, size_t Last);
    // Ends every value; Release also frees the chunks (else they serve
    // the next values). (In line where the values fit in the first chunk
    // and it stays: a keyed table drops its one row after every read.)
    void Clear(bool Release) {
        if (Release || FSize > Z_ROWVALUES_CHUNK) {
            ClearAll(Release);
            return;
        }
        if (FOwning) {
            Variant* const Values = FSize != 0 ? FChunks[0] : nullptr;
            for (size_t I = 0; I < FSize; ++I) Values[I].~Variant();
        }
        FSize = 0;
        FOwning = false;
    }

private:
    void AddChunk();
    // Clear's work over any number of chunks.
    void ClearAll(bool Release);

    std::vector<Variant*> FChunks;  // raw storage; values 0..FSize-1 are alive
    size_t FSize = 0;
    bool FOwning = false;
};
