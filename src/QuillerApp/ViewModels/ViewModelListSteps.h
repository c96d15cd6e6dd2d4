#pragma once

// The definitions of the view model's list steps (insertRow, prependRows,
// prependRow, removeRows): only the sources that change lists include them.

#include "QuillerApp/ViewModels/ViewModelPublishedFields.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

namespace quiller {

template <class List, class Row>
void ViewModelPublishedFields::insertRow(List& list, Field field, std::size_t position, Row row,
                                         std::optional<tarn::UUID> parent) {
    const tarn::UUID identity = row.id;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
    notify(Change{field, ListChangeKind::inserted, position, 1, identity, parent});
}

template <class List, class Batch>
void ViewModelPublishedFields::prependRows(List& list, Field field, Batch batch,
                                           std::size_t limit) {
    const std::size_t count = std::min(batch.size(), limit);
    if (count == 0)
        return;
    std::optional<tarn::UUID> identity;
    if (count == 1)
        identity = batch.back().id;
    list.insert(list.begin(), std::make_move_iterator(batch.rbegin()),
                std::make_move_iterator(batch.rbegin() + static_cast<std::ptrdiff_t>(count)));
    notify(Change{field, ListChangeKind::inserted, 0, count, identity, std::nullopt});
    if (list.size() > limit) {
        const std::size_t dropped = list.size() - limit;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
        notify(Change{field, ListChangeKind::removed, limit, dropped, std::nullopt, std::nullopt});
    }
}

template <class List, class Row>
void ViewModelPublishedFields::prependRow(List& list, Field field, Row row, std::size_t limit) {
    prependRows(list, field, std::array<Row, 1>{std::move(row)}, limit);
}

template <class List>
void ViewModelPublishedFields::removeRows(List& list, Field field, const tarn::UUID& identity,
                                          std::optional<tarn::UUID> parent) {
    std::size_t end = list.size();
    while (end > 0) {
        if (list[end - 1].id != identity) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && list[first - 1].id == identity)
            --first;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(first),
                   list.begin() + static_cast<std::ptrdiff_t>(end));
        notify(Change{field, ListChangeKind::removed, first, end - first, identity, parent});
        end = first;
    }
}

} // namespace quiller
