// A weak reference to a mesh object of a volume set, for rows that show an object without
// keeping it alive: once the set drops the object, GetObject gives an empty pointer.
#pragma once

#include <memory>

class VolumeTextureObject;

class VolumeObjectProtector {
  public:
    explicit VolumeObjectProtector(const std::shared_ptr<VolumeTextureObject>& object = nullptr);
    virtual ~VolumeObjectProtector();

    VolumeObjectProtector(const VolumeObjectProtector&) = delete;
    VolumeObjectProtector& operator=(const VolumeObjectProtector&) = delete;

    virtual void SetObject(const std::shared_ptr<VolumeTextureObject>& object);
    virtual std::shared_ptr<VolumeTextureObject> GetObject() const;

  private:
    std::weak_ptr<VolumeTextureObject> object_;
};
