/*
 * Declares TSearchIndex, a TBaseSearchThr that stops and joins its thread when destroyed.
 */
#pragma once
#include "search/BaseSearchThr.h"
class TSearchIndex : public TBaseSearchThr {
public:
    TSearchIndex(std::wstring searchText, TSearchThr* owner) : TBaseSearchThr(std::move(searchText), owner) {}
    ~TSearchIndex() override { Terminate(); WaitFor(); }
};
