// ITK object-factory overrides for the registration tests: while a ScopedOverride lives, every
// New() of the base class makes the override instead, inside the pipelines too. Here: a metric
// that throws on a chosen call, and optimizers that record the moving volume's texture matrix
// after each iteration (after the pipeline's own observer wrote it).
#pragma once

#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "render/BasicVolumeTexture.h"
#include "volume_tools/RegistrationInternals.h"

namespace itk_overrides {

template <typename Base, typename Override> class OverrideFactory : public itk::ObjectFactoryBase {
  public:
    using Self = OverrideFactory;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);
    const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
    const char* GetDescription() const override { return "Registration test override"; }

  protected:
    OverrideFactory() {
        this->RegisterOverride(typeid(Base).name(), typeid(Override).name(), "Registration test override", true,
                               itk::CreateObjectFunction<Override>::New());
    }
};

template <typename Base, typename Override> class ScopedOverride {
  public:
    ScopedOverride() : factory_(OverrideFactory<Base, Override>::New()) {
        itk::ObjectFactoryBase::RegisterFactory(factory_);
    }
    ~ScopedOverride() { itk::ObjectFactoryBase::UnRegisterFactory(factory_); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

  private:
    typename OverrideFactory<Base, Override>::Pointer factory_;
};

// Mattes mutual information that throws on its ThrowOnCall-th value and derivative.
class ThrowingMetric : public registration::Metric {
  public:
    using Self = ThrowingMetric;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    static inline std::atomic<int> calls{0};
    static inline int throwOnCall = 3;

    void GetValueAndDerivative(const ParametersType& parameters, MeasureType& value,
                               DerivativeType& derivative) const override {
        if (++calls >= throwOnCall)
            throw itk::ExceptionObject(__FILE__, __LINE__, "Metric broke on purpose", ITK_LOCATION);
        registration::Metric::GetValueAndDerivative(parameters, value, derivative);
    }

  protected:
    ThrowingMetric() = default;
};

// The texture matrices the moving volume held after each iteration.
struct MatrixRecord {
    std::shared_ptr<BasicVolumeTexture> volume;
    std::vector<glm::dmat4> matrices;
};
inline MatrixRecord& Recorded() {
    static MatrixRecord record;
    return record;
}

class RecordMatrix : public itk::Command {
  public:
    using Self = RecordMatrix;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    void Execute(itk::Object* caller, const itk::EventObject& event) override {
        Execute(static_cast<const itk::Object*>(caller), event);
    }
    void Execute(const itk::Object*, const itk::EventObject& event) override {
        if (itk::IterationEvent().CheckEvent(&event) && Recorded().volume)
            Recorded().matrices.push_back(Recorded().volume->GetTextureMatrix());
    }

  protected:
    RecordMatrix() = default;
};

// Attaches the recorder when the run starts: after the pipeline's observer, so it sees what that
// observer wrote.
template <typename Optimizer> class RecordingOptimizer : public Optimizer {
  public:
    using Self = RecordingOptimizer;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    void StartOptimization() override {
        if (!attached_) {
            this->AddObserver(itk::IterationEvent(), RecordMatrix::New());
            attached_ = true;
        }
        Optimizer::StartOptimization();
    }

  protected:
    RecordingOptimizer() = default;

  private:
    bool attached_ = false;
};

} // namespace itk_overrides
