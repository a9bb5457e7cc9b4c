// Growable arrays indexed from 1 with slot 0 allocated and left empty, as the
// whole program passes data around. Every index is checked: an index outside
// the bounds throws TarrayBoundsError instead of touching foreign memory, and
// the window that ran the computation reports it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bigstore.h"

namespace stelk {

// The missing value of every numeric array, and the library's "no result".
inline constexpr double MISSING = 2147483647.0;
// The missing group code.
inline constexpr int MISSING_INT = 2147483647;

inline bool ismissing(double x) { return x == MISSING; }
// A value a statistic can use: a finite number that is not the missing value.
// Not-a-number and infinities never come from the sheet, only from failed
// computations upstream; routines that skip missing values skip them too.
inline bool isknown(double x) { return std::isfinite(x) && x != MISSING; }

class TarrayBoundsError : public std::out_of_range {
public:
    TarrayBoundsError(std::size_t index, std::size_t length)
        : std::out_of_range("Range check error: index " + std::to_string(index) +
                            " outside an array of length " + std::to_string(length)) {}
};

// One-dimensional array. length() counts slot 0, so a vector of n values has
// length n + 1, as the library's routines expect.
template <class T>
class Tarray {
public:
    Tarray() = default;
    explicit Tarray(std::size_t length, const T& fill = T()) : v_(length, fill) {}
    // Values for slots 1..n; slot 0 is default-constructed.
    static Tarray fromValues(std::initializer_list<T> values) {
        Tarray a;
        a.v_.reserve(values.size() + 1);
        a.v_.emplace_back();
        for (const T& x : values) a.v_.push_back(x);
        return a;
    }
    template <class It>
    static Tarray fromRange(It first, It last) {
        Tarray a;
        a.v_.emplace_back();
        a.v_.insert(a.v_.end(), first, last);
        return a;
    }

    T& operator[](std::size_t i) {
        if (i >= v_.size()) throw TarrayBoundsError(i, v_.size());
        return v_[i];
    }
    const T& operator[](std::size_t i) const {
        if (i >= v_.size()) throw TarrayBoundsError(i, v_.size());
        return v_[i];
    }

    std::size_t length() const { return v_.size(); }
    // Number of values in slots 1..length-1 (0 for an empty array).
    std::size_t count() const { return v_.empty() ? 0 : v_.size() - 1; }
    bool empty() const { return v_.size() <= 1; }
    void setlength(std::size_t length) { v_.resize(length); }
    void setlength(std::size_t length, const T& fill) { v_.assign(length, fill); }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    void clear() { v_.clear(); }

    // Unchecked access to the storage, for hot loops that have checked their
    // bounds once.
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::vector<T>& storage() { return v_; }
    const std::vector<T>& storage() const { return v_; }

    bool operator==(const Tarray& o) const { return v_ == o.v_; }

private:
    std::vector<T> v_;
};

// Matrix indexed [row][column], row 0 and column 0 allocated and unused.
// Stored contiguously so that numerical loops stay cache friendly; a large
// one (a distance matrix of thousands of items) on huge pages (bigstore.h).
template <class T>
class Tmatrix {
    using Storage = std::vector<T, BigAllocator<T>>;

public:
    class Row {
    public:
        Row(T* p, std::size_t n) : p_(p), n_(n) {}
        T& operator[](std::size_t j) const {
            if (j >= n_) throw TarrayBoundsError(j, n_);
            return p_[j];
        }
        std::size_t length() const { return n_; }
        T* data() const { return p_; }

    private:
        T* p_;
        std::size_t n_;
    };
    class ConstRow {
    public:
        ConstRow(const T* p, std::size_t n) : p_(p), n_(n) {}
        const T& operator[](std::size_t j) const {
            if (j >= n_) throw TarrayBoundsError(j, n_);
            return p_[j];
        }
        std::size_t length() const { return n_; }
        const T* data() const { return p_; }

    private:
        const T* p_;
        std::size_t n_;
    };

    Tmatrix() = default;
    // rows and cols are lengths, slot 0 included: a 3 x 2 matrix is Tmatrix(4, 3).
    Tmatrix(std::size_t rows, std::size_t cols, const T& fill = T())
        : rows_(rows), cols_(cols), v_(rows * cols, fill) {}

    Row operator[](std::size_t i) {
        if (i >= rows_) throw TarrayBoundsError(i, rows_);
        return Row(v_.data() + i * cols_, cols_);
    }
    ConstRow operator[](std::size_t i) const {
        if (i >= rows_) throw TarrayBoundsError(i, rows_);
        return ConstRow(v_.data() + i * cols_, cols_);
    }
    T& operator()(std::size_t i, std::size_t j) {
        if (i >= rows_) throw TarrayBoundsError(i, rows_);
        if (j >= cols_) throw TarrayBoundsError(j, cols_);
        return v_[i * cols_ + j];
    }
    const T& operator()(std::size_t i, std::size_t j) const {
        if (i >= rows_) throw TarrayBoundsError(i, rows_);
        if (j >= cols_) throw TarrayBoundsError(j, cols_);
        return v_[i * cols_ + j];
    }

    // Lengths including slot 0.
    std::size_t length() const { return rows_; }
    std::size_t rowlength() const { return cols_; }
    // Numbers of data rows and columns (slots 1..).
    std::size_t rows() const { return rows_ ? rows_ - 1 : 0; }
    std::size_t cols() const { return cols_ ? cols_ - 1 : 0; }

    // Resizes, keeping the values that stay inside both bounds.
    void setlength(std::size_t rows, std::size_t cols) {
        if (cols == cols_) {
            v_.resize(rows * cols);
            rows_ = rows;
            return;
        }
        Storage nv(rows * cols);
        for (std::size_t i = 0; i < std::min(rows, rows_); ++i)
            for (std::size_t j = 0; j < std::min(cols, cols_); ++j) nv[i * cols + j] = v_[i * cols_ + j];
        v_.swap(nv);
        rows_ = rows;
        cols_ = cols;
    }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }

    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }

    bool operator==(const Tmatrix& o) const { return rows_ == o.rows_ && cols_ == o.cols_ && v_ == o.v_; }

private:
    std::size_t rows_ = 0, cols_ = 0;
    Storage v_;
};

using TarrayD = Tarray<double>;
using TarrayE = Tarray<double>;  // the extended type is a double here
using TarrayI = Tarray<std::int32_t>;
using TarrayCol = Tarray<std::uint32_t>;   // 32-bit ARGB colours
using TarrayWord = Tarray<std::uint32_t>;
using TarrayByte = Tarray<std::uint8_t>;
// Booleans as bytes: a vector of bool cannot hand out references to its slots.
using TarrayBool = Tarray<std::uint8_t>;
using TarrayS = Tarray<std::string>;

using TarrayDD = Tmatrix<double>;
using TarrayEE = Tmatrix<double>;
using TarrayII = Tmatrix<std::int32_t>;
using TarrayBB = Tmatrix<std::uint8_t>;

// Three-dimensional array [i][j][k], each index from 1 with slot 0 unused.
template <class T>
class Tcube {
public:
    Tcube() = default;
    Tcube(std::size_t n1, std::size_t n2, std::size_t n3, const T& fill = T())
        : n1_(n1), n2_(n2), n3_(n3), v_(n1 * n2 * n3, fill) {}
    T& operator()(std::size_t i, std::size_t j, std::size_t k) { return v_[index(i, j, k)]; }
    const T& operator()(std::size_t i, std::size_t j, std::size_t k) const { return v_[index(i, j, k)]; }
    std::size_t length1() const { return n1_; }
    std::size_t length2() const { return n2_; }
    std::size_t length3() const { return n3_; }

private:
    std::size_t index(std::size_t i, std::size_t j, std::size_t k) const {
        if (i >= n1_) throw TarrayBoundsError(i, n1_);
        if (j >= n2_) throw TarrayBoundsError(j, n2_);
        if (k >= n3_) throw TarrayBoundsError(k, n3_);
        return (i * n2_ + j) * n3_ + k;
    }
    std::size_t n1_ = 0, n2_ = 0, n3_ = 0;
    std::vector<T> v_;
};
using TarrayDDD = Tcube<double>;

}  // namespace stelk
