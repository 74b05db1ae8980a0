// Looking for the jobs of a given class in a job tree, as the check tools and the player
// benchmarks do to find the screens and windows of a running game.
#pragma once
#include <vector>

#include "core/job.h"

namespace jobtree {

// The first job of the class below job (itself included), in walk order; null when none.
template <class T>
T* FindJob(QLibJob* job) {
    if (!job) return nullptr;
    if (T* found = dynamic_cast<T*>(job)) return found;
    std::vector<QLibJob*> children;
    job->AppendChildren(&children);
    for (QLibJob* child : children)
        if (T* found = FindJob<T>(child)) return found;
    return nullptr;
}

// Every job of the class below job (itself included), in walk order.
template <class T>
void FindJobs(QLibJob* job, std::vector<T*>* out) {
    if (T* found = dynamic_cast<T*>(job)) out->push_back(found);
    std::vector<QLibJob*> children;
    job->AppendChildren(&children);
    for (QLibJob* child : children) FindJobs(child, out);
}

}  // namespace jobtree
