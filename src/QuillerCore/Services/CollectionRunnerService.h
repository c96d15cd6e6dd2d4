#pragma once

// The collection runner and the load benchmark over the network: the runner
// engine with every request sent by HTTPAndSSEClientService::execute. Same
// contract as the engine's functions (blocking, never on the main thread).

#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"

namespace quiller::CollectionRunnerService {

using CollectionRunnerAndBenchmarkEngine::ExtractionRules;

std::vector<CollectionRunStepResult> runCollection(const APIRequestCollection& collection,
                                                   const VariableMap& initialVariables,
                                                   const ExtractionRules& extractorsByRequestID,
                                                   std::stop_token stop,
                                                   const UnknownVariables& unknown = {});

LoadBenchmarkReport runLoadBenchmark(const APIRequestSpec& spec, const VariableMap& variables,
                                     int totalRequests, int concurrency, std::stop_token stop);

// Part of the application's start-up warm-up: keeps the threads a first
// benchmark sends on beside its caller (see the engine's
// prepareLoadBenchmark), so that a user's first press of Run starts none of
// them in its timed run. Blocks a moment; never on the main thread. Never
// throws: what fails here, the benchmark does itself.
void prepareLoadBenchmark();

} // namespace quiller::CollectionRunnerService
