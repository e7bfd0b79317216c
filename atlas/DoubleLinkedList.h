// DoubleLinkedList: the small circular list that collects a drawn outline's points before the
// outline is built. Appending links a node in at the tail (before the first node).
#pragma once

#include <cstdint>

template <typename T> class DoubleLinkedList {
  public:
    struct Node {
        T value;
        Node* previous = nullptr;
        Node* next = nullptr;
    };

    DoubleLinkedList() : first_(new Node*(nullptr)) {}
    virtual ~DoubleLinkedList() {
        Clear();
        delete first_;
    }
    DoubleLinkedList(const DoubleLinkedList&) = delete;
    DoubleLinkedList& operator=(const DoubleLinkedList&) = delete;

    void Append(const T& value) {
        Node* node = new Node{value, nullptr, nullptr};
        if (*first_ == nullptr) {
            node->previous = node;
            node->next = node;
            *first_ = node;
            current_ = node;
        } else {
            // Before the current node, which is the first: that is, at the tail.
            Node* tail = current_->previous;
            node->previous = tail;
            node->next = current_;
            tail->next = node;
            current_->previous = node;
        }
        ++count_;
    }

    void Clear() {
        Node* node = *first_;
        if (node != nullptr) {
            node->previous->next = nullptr; // break the circle
            while (node != nullptr) {
                Node* next = node->next;
                delete node;
                node = next;
            }
        }
        *first_ = nullptr;
        current_ = nullptr;
        count_ = 0;
    }

    Node* First() const { return *first_; }
    Node* Current() const { return current_; }
    int32_t Count() const { return count_; }

  private:
    Node** first_;
    Node* current_ = nullptr;
    int32_t count_ = 0;
};
