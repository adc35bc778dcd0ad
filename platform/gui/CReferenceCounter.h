#pragma once

// Shared ownership by count: an object starts with one reference (its creator's); remember
// adds one, forget drops one and deletes the object when none is left. User-interface thread.
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) : mReferences(1) {}
    CReferenceCounter& operator=(const CReferenceCounter&) { return *this; }
    virtual ~CReferenceCounter() = default;

    void remember() { ++mReferences; }
    void forget() {
        if (--mReferences <= 0) delete this;
    }
    long getNbReference() const { return mReferences; }

private:
    long mReferences = 1;
};
