// RowValues.cpp - the held values' chunks.
#include "RowValues.h"

void TRowValues::AddChunk() {
    FChunks.reserve(FChunks.size() + 1);  // the chunk is never lost to a failed push_back
    FChunks.push_back(static_cast<Variant*>(::operator new(Z_ROWVALUES_CHUNK * sizeof(Variant))));
}

void TRowValues::Erase(size_t First, size_t Last) {
    if (First >= Last) return;
    FOwning = true;  // conservative: the moves below may shift texts
    size_t To = First;
    for (size_t From = Last; From < FSize; ++From, ++To) (*this)[To] = std::move((*this)[From]);
    for (size_t I = To; I < FSize; ++I) (*this)[I].~Variant();
    FSize = To;
}

void TRowValues::ClearAll(bool Release) {
    // Chunk by chunk: no index arithmetic per value.
    if (FOwning)
        for (size_t C = 0, Left = FSize; Left > 0; ++C) {
            const size_t N = Left < Z_ROWVALUES_CHUNK ? Left : Z_ROWVALUES_CHUNK;
            Variant* Values = FChunks[C];
            for (size_t I = 0; I < N; ++I) Values[I].~Variant();
            Left -= N;
        }
    FSize = 0;
    FOwning = false;
    if (Release) {
        for (Variant* C : FChunks) ::operator delete(C);
        FChunks.clear();
        FChunks.shrink_to_fit();
    }
}
