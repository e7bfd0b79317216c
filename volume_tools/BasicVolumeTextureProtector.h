// A weak reference to a volume, for rows and views that show a volume without keeping it alive:
// once the set drops the volume, GetVolume gives an empty pointer.
#pragma once

#include <memory>

class BasicVolumeTexture;

class BasicVolumeTextureProtector {
  public:
    explicit BasicVolumeTextureProtector(const std::shared_ptr<BasicVolumeTexture>& volume = nullptr);
    virtual ~BasicVolumeTextureProtector();

    BasicVolumeTextureProtector(const BasicVolumeTextureProtector&) = delete;
    BasicVolumeTextureProtector& operator=(const BasicVolumeTextureProtector&) = delete;

    // Views override it to react to a new volume; an empty pointer clears the reference.
    virtual void SetVolume(const std::shared_ptr<BasicVolumeTexture>& volume);
    virtual std::shared_ptr<BasicVolumeTexture> GetVolume() const;

  private:
    std::weak_ptr<BasicVolumeTexture> volume_;
};
